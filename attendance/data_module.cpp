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
  texts_ = ConnectionTexts{};
  const std::string path = SettingsPath();
  DbConTexts fields;
  try {
    const auto bytes = host_.ReadFileStart(path, kDbConRecordSize);
    if (!bytes) return;
    fields =
        DecipherDbConRecord(ParseDbConRecord(*bytes), platform::Utf8ToAnsi(host_.DbConKeyText()));
  } catch (const std::runtime_error& e) {
    throw ConnectionSettingsError(path + ": " + e.what());
  }
  texts_ = {platform::AnsiToUtf8(fields.address), platform::AnsiToUtf8(fields.port),
            platform::AnsiToUtf8(fields.password), platform::AnsiToUtf8(fields.idle_minutes)};
}

void TdllDM::ConnectDatabase() {
  ReadConnectionSettings();
  if (texts_.DbPassword == DbNoPasswordSentinel) texts_.DbPassword.clear();
  DbConSettings settings;
  try {
    settings = ToDbConSettings(
        {texts_.DbServerAddress, texts_.DbServerPort, texts_.DbPassword, texts_.DbIdleMinutes});
  } catch (const DbConFormatError& e) {
    throw ConnectionSettingsError(SettingsPath() + ": " + e.what());
  }
  adoCon_.Close();
  adoCon_.ConnectionName = texts::kConnectionName;
  adoCon_.RemoteIP = settings.address;
  adoCon_.RemotePort = settings.port;
  adoCon_.SmartDCTime = settings.idle_minutes;
  adoCon_.LoginPassword = settings.password;
  adoCon_.Open();
}

bool TdllDM::DataModuleCreate() {
  try {
    ConnectDatabase();
  } catch (const ConnectionSettingsError& e) {
    ShowError(std::string(texts::kSettingsUnusable) + e.what());
    host_.EndProgram();
    return false;
  }
  if (adoCon_.Connected()) {
    try {
      qryCom_.SetSQL(std::string(sql::kProbe));
      qryCom_.Open();
      qryCom_.Close();
      return true;
    } catch (const RemoteDataError&) {
      if (adoCon_.ErrorCode() == dataserver::kErrorPasswordRejected) {
        EndAfterRejectedPassword();
      } else {
        ShowError(texts::kDatabaseError);
        adoCon_.Close();
        host_.EndProgram();
      }
    }
  } else if (adoCon_.ErrorCode() == dataserver::kErrorPasswordRejected) {
    // Our server checks the password while the link opens, so the rejection shows here rather
    // than at the probe; the user is told the same.
    EndAfterRejectedPassword();
  } else {
    ShowError(texts::kServerUnreachable);
    StartRelayHub();
    host_.EndProgram();
  }
  return false;
}

void TdllDM::EndAfterRejectedPassword() {
  qryCom_.Close();
  ShowError(texts::kPasswordRejected);
  adoCon_.Close();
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
