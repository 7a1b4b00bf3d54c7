// The data module dllDM: the database components of the download programs, the connection
// settings read from dbcon.dll, the link's opening and the start-up check.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

#include "attendance/data_module_host.h"
#include "attendance/db_connection.h"
#include "attendance/db_procedure.h"
#include "attendance/db_query.h"
#include "attendance/dbcon_record.h"

namespace attendance {

// dbcon.dll exists but its settings cannot be used. The text names the file and the field.
class ConnectionSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection texts (UTF-8), defaults being what a missing dbcon.dll gives.
struct ConnectionTexts {
  std::string DbServerAddress = "127.0.0.1";
  std::string DbServerPort = "8008";
  std::string DbPassword{DbNoPasswordSentinel};  // the sentinel also means no password
  std::string DbIdleMinutes = "0";
};

class TdllDM {
 public:
  // `minute`: the unit of idle_minutes (shorter in tests).
  explicit TdllDM(DataModuleHost& host, std::chrono::milliseconds minute = std::chrono::minutes(1))
      : adoCon_(minute), host_(host) {}

  // The one link to the server.
  DbConnection& adoCon() { return adoCon_; }
  // Every stored-procedure call.
  DbProcedure& adoSProc() { return adoSProc_; }
  // The probe, the MAC004 lookup and the SYSLOG insert.
  DbQuery& qryCom() { return qryCom_; }
  // The due-device select and the recalculation.
  DbQuery& qryCom_AutoQry() { return qryCom_AutoQry_; }
  // What ReadConnectionSettings filled in.
  const ConnectionTexts& Texts() const { return texts_; }

  // Sets the texts to their defaults, then to the deciphered fields of dbcon.dll in the program
  // folder when it exists. Throws ConnectionSettingsError for a file that cannot be used.
  void ReadConnectionSettings();
  // Reads the settings and opens the link; a failed open raises nothing (Connection().Connected()
  // tells). Throws ConnectionSettingsError, before the link is touched, for unusable settings.
  void ConnectDatabase();
  // The start-up: connects and probes; on failure tells the user, starts RelayHub.exe where that
  // helps, and ends the program through the host. True when the link is up and answered.
  bool DataModuleCreate();

 private:
  std::string SettingsPath() const;
  void ShowError(std::string_view text);
  void StartRelayHub();
  void EndAfterRejectedPassword();

  DbConnection adoCon_;
  DbProcedure adoSProc_{adoCon_};
  DbQuery qryCom_{adoCon_};
  DbQuery qryCom_AutoQry_{adoCon_};
  // The form's two further queries over the link, which no routine uses.
  DbQuery qryCom_AutoDown{adoCon_};
  DbQuery qryCom_Mach{adoCon_};
  ConnectionTexts texts_;
  DataModuleHost& host_;
};

}  // namespace attendance
