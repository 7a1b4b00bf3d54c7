// Connection settings, the link's opening and the start-up check of the data module.
#include "attendance/data_module.h"

#include "attendance/attendance_texts.h"
#include "attendance/dbcon_record.h"
#include "attendance/download_sql.h"
#include "platform/codepage.h"

namespace attendance {

std::string TdllDM::SettingsPath() const {
  return host_.ProgramFolder() + std::string(texts::kSettingsFileName);
}

void TdllDM::ReadConnectionSettings() {
  Texts = ConnectionTexts{};
  const std::string path = SettingsPath();
  DbConTexts fields;
  try {
    const auto bytes = host_.ReadFileStart(path, kDbConRecordSize);
    if (!bytes) return;
    fields = DecipherDbConRecord(ParseDbConRecord(*bytes), platform::Utf8ToAnsi(DbConKeyText));
  } catch (const std::runtime_error& e) {
    throw ConnectionSettingsError(path + ": " + e.what());
  }
  Texts = {platform::AnsiToUtf8(fields.address), platform::AnsiToUtf8(fields.port),
           platform::AnsiToUtf8(fields.password), platform::AnsiToUtf8(fields.idle_minutes)};
}

void TdllDM::ConnectDatabase() {
  ReadConnectionSettings();
  if (Texts.DbPassword == DbNoPasswordSentinel) Texts.DbPassword.clear();
  DbConSettings settings;
  try {
    settings = ToDbConSettings(
        {Texts.DbServerAddress, Texts.DbServerPort, Texts.DbPassword, Texts.DbIdleMinutes});
  } catch (const DbConFormatError& e) {
    throw ConnectionSettingsError(SettingsPath() + ": " + e.what());
  }
  adoCon.Close();
  adoCon.ConnectionName = texts::kConnectionName;
  adoCon.RemoteIP = settings.address;
  adoCon.RemotePort = settings.port;
  adoCon.SmartDCTime = settings.idle_minutes;
  adoCon.LoginPassword = settings.password;
  adoCon.Open();
}

void TdllDM::DataModuleCreate() {
  try {
    ConnectDatabase();
  } catch (const ConnectionSettingsError& e) {
    ShowError(std::string(texts::kSettingsUnusable) + e.what());
    host_.EndProgram();
    return;
  }
  if (adoCon.Connected()) {
    try {
      qryCom.SetSQL(std::string(sql::kProbe));
      qryCom.Open();
      qryCom.Close();
    } catch (const RemoteDataError&) {
      if (adoCon.ErrorCode() == dataserver::kErrorPasswordRejected) {
        EndAfterRejectedPassword();
      } else {
        ShowError(texts::kDatabaseError);
        adoCon.Close();
        host_.EndProgram();
      }
    }
  } else if (adoCon.ErrorCode() == dataserver::kErrorPasswordRejected) {
    // Our server checks the password while the link opens, so the rejection shows here rather
    // than at the probe; the user is told the same.
    EndAfterRejectedPassword();
  } else {
    ShowError(texts::kServerUnreachable);
    StartRelayHub();
    host_.EndProgram();
  }
}

void TdllDM::EndAfterRejectedPassword() {
  qryCom.Close();
  ShowError(texts::kPasswordRejected);
  adoCon.Close();
  StartRelayHub();
  host_.EndProgram();
}

void TdllDM::ShowError(std::string_view text) {
  host_.ShowErrorBox(std::string(text), std::string(texts::kCaption));
}

// RelayHub.exe may be missing; its start changes nothing else.
void TdllDM::StartRelayHub() {
  static_cast<void>(host_.ShellOpen(host_.ProgramFolder() + std::string(texts::kRelayHubFileName)));
}

}  // namespace attendance
