// Schema, sample rows and procedures of the demo HRM database.
#include "dataserver/store/demo_database.h"

#include <filesystem>

#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/schema_check.h"
#include "dataserver/store/sqlite_db.h"
#include "dataserver/store/store_error.h"
#include "dataserver/store/transaction.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// Builds a new SQLite file with the demo tables, the vTIMMAC view, sample rows and four
// procedures, all inside one transaction. CreateDemoDatabase refuses a path that is taken, runs
// this script, creates the procedure catalog and then defines what DemoProcedures returns. Each
// procedure is a name, a parameter list looked up by ParamsOf and an SQL body, so the @ names in a
// body have to match the signature of the same name in ProgramProcedures. In the script MACLINK is
// created and filled before TIMMAC, whose MAC012 refers to it, and EMPLOYEE is created before the
// punch tables that refer to it.
constexpr const char* kSchema = R"sql(
-- Connection types of the terminals; vTIMMAC shows the name as MAC012_Name.
CREATE TABLE MACLINK (
  LNK001 TEXT PRIMARY KEY,        -- type code, as in TIMMAC.MAC012
  LNK002 TEXT NOT NULL            -- "RS232/RS485", "TCP/IP" or "USB"
);

-- Attendance and dining terminals.
CREATE TABLE TIMMAC (
  MAC001 INTEGER PRIMARY KEY,     -- device row key
  MAC002 TEXT NOT NULL UNIQUE,    -- device (machine) number
  MAC003 TEXT NOT NULL,           -- device name
  MAC004 TEXT NOT NULL DEFAULT '01',  -- company or canteen code stored with dining punches
  MAC005 TEXT,                    -- time of the last download
  MAC006 TEXT,                    -- time the row was last written
  MAC007 TEXT NOT NULL DEFAULT '',    -- download schedule: the due times as HH:MM
  MAC008 TEXT NOT NULL DEFAULT '0',   -- state
  MAC009 TEXT NOT NULL DEFAULT '1',   -- kind: '3' dining terminal, else attendance terminal
  MAC010 INTEGER NOT NULL DEFAULT 0,  -- serial port number or TCP port
  MAC011 INTEGER NOT NULL DEFAULT 0,  -- communication key
  MAC012 TEXT NOT NULL REFERENCES MACLINK(LNK001),  -- connection type code
  MAC013 TEXT NOT NULL DEFAULT '',    -- network address (TCP/IP)
  MAC014 TEXT NOT NULL DEFAULT '',    -- location
  MAC015 TEXT NOT NULL DEFAULT ''     -- remark
);

-- The devices as the download reads them. A device downloaded in the current minute is left
-- out, so two cycles in one minute do not fetch the same terminal twice.
CREATE VIEW vTIMMAC AS
SELECT m.MAC001, m.MAC002, m.MAC003, m.MAC004, m.MAC005, m.MAC006, m.MAC007, m.MAC008,
       m.MAC009, m.MAC010, m.MAC011, m.MAC012, m.MAC013, m.MAC014, m.MAC015,
       l.LNK002 AS MAC012_Name
FROM TIMMAC m LEFT JOIN MACLINK l ON l.LNK001 = m.MAC012
WHERE m.MAC005 IS NULL
   OR substr(m.MAC005, 1, 16) <> strftime('%Y-%m-%d %H:%M', 'now', 'localtime')
ORDER BY m.MAC001;

CREATE TABLE EMPLOYEE (
  EmpCode TEXT PRIMARY KEY,
  EmpName TEXT NOT NULL,
  CardNo TEXT NOT NULL UNIQUE     -- enrolment number on the terminals
);

-- Attendance punches, one per card and second.
CREATE TABLE TIMCDA (
  CDA000 INTEGER PRIMARY KEY,
  CDA001 INTEGER NOT NULL DEFAULT 0,
  CDA002 TEXT NOT NULL,           -- punch time
  CDA003 TEXT NOT NULL DEFAULT '',    -- source ('2': downloaded from a terminal)
  CDA004 TEXT NOT NULL DEFAULT '',    -- company code
  CDA005 TEXT NOT NULL DEFAULT '',    -- device number
  CDA006 TEXT NOT NULL DEFAULT '',
  CDA007 INTEGER NOT NULL DEFAULT 0,
  Cardno TEXT NOT NULL,
  EmpCode TEXT NOT NULL REFERENCES EMPLOYEE(EmpCode),
  CreatedAt TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
  UNIQUE (Cardno, CDA002)
);

-- Dining punches, one per card and second.
CREATE TABLE DINCDA (
  CDA000 INTEGER PRIMARY KEY,
  CDA001 INTEGER NOT NULL DEFAULT 0,
  CDA002 TEXT NOT NULL,           -- punch time
  CDA003 TEXT NOT NULL DEFAULT '',
  CDA004 TEXT NOT NULL DEFAULT '',    -- canteen code (MAC004 of the device)
  CDA005 TEXT NOT NULL DEFAULT '',    -- device number
  CDA006 TEXT NOT NULL DEFAULT '',
  CDA007 INTEGER NOT NULL DEFAULT 0,
  CDA008 TEXT NOT NULL,           -- enrolment number
  CDA009 TEXT NOT NULL DEFAULT '',    -- meal kind code
  CDA010 TEXT,                    -- business date
  CDA011 INTEGER NOT NULL DEFAULT 0,
  CDA012 TEXT NOT NULL DEFAULT '',
  EmpCode TEXT NOT NULL REFERENCES EMPLOYEE(EmpCode),
  UNIQUE (CDA008, CDA002)
);

-- Daily attendance summary computed by AutoCalEmpKQ.
CREATE TABLE KQDAY (
  EmpCode TEXT NOT NULL REFERENCES EMPLOYEE(EmpCode),
  WorkDate TEXT NOT NULL,
  FirstIn TEXT NOT NULL,
  LastOut TEXT NOT NULL,
  PunchCount INTEGER NOT NULL,
  PRIMARY KEY (EmpCode, WorkDate)
);

CREATE TABLE SYSLOG (
  LOG001 INTEGER PRIMARY KEY AUTOINCREMENT,
  LOG002 TEXT,                    -- user name
  LOG003 TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
  LOG004 TEXT,                    -- message
  LOG005 INTEGER,                 -- event code (11040: terminal download)
  LOG006 TEXT,
  LOG007 TEXT
);

INSERT INTO MACLINK VALUES ('1', 'RS232/RS485'), ('2', 'TCP/IP'), ('3', 'USB');

INSERT INTO TIMMAC (MAC001, MAC002, MAC003, MAC004, MAC007, MAC008, MAC009, MAC010, MAC011,
                    MAC012, MAC013, MAC014)
VALUES (1, '1', '大门考勤机', '01', '08:30,12:05,18:30', '1', '1', 1, 0, '1', '', '大门'),
       (2, '2', '办公楼考勤机', '01', '08:35,12:10,18:35', '1', '1', 4370, 0, '2',
        '127.0.0.1', '办公楼一层'),
       (3, '3', '食堂消费机', '02', '11:30,13:30,17:30,19:30', '1', '3', 0, 0, '3', '',
        '食堂');

INSERT INTO EMPLOYEE VALUES
  ('E001', '张伟', '10025'),
  ('E002', '王芳', '10026'),
  ('E003', '李娜', '10027'),
  ('E004', '刘洋', '10028'),
  ('E005', '陈静', '123456789012');
)sql";

// The parameters the programs pass to `name`.
const std::vector<ParamInfo>& ParamsOf(std::string_view name) {
  // The search compares names exactly, upper and lower case included. The result is a reference
  // into the list from ProgramProcedures, so that list has to outlive this loop.
  for (const ProcedureSignature& p : ProgramProcedures()) {
    if (p.name == name) return p.params;
  }
  // A procedure defined below without a signature ends here, and CreateDemoDatabase is left before
  // its Commit.
  throw StoreError(kErrorServer, "no signature for " + std::string(name));
}

// The three save procedures share one pattern: a write, then a SELECT that turns changes() into an
// answer. changes() counts the rows of the latest INSERT, UPDATE or DELETE, so no other write may
// come between the two statements. For saveTIMMAC it counts the matched row even when the times
// stay the same, so saving a download twice is no error. MAC005 must begin with date, hour and
// minute as vTIMMAC compares them: a device saved at 08:30:12 is back in the view at 08:31.
std::vector<Procedure> DemoProcedures() {
  // EmpCode comes from EMPLOYEE, so an unknown card selects no row and nothing is inserted; a
  // saveclass other than 0 does the same. The CASE then finds the reason in that order. IS NOT
  // also catches a NULL saveclass, which "= 0" merely fails to match. Card 10025 sent twice with
  // one CDA002 answers '1' and '' first, then '0' and 'duplicate punch'; card 99999 answers '0'
  // and 'unknown card 99999'.
  Procedure save_punch{"saveTIMCDA", ParamsOf("saveTIMCDA"), R"sql(
INSERT INTO TIMCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, EmpCode)
SELECT @CDA001, @CDA002, @CDA003, @CDA004, @CDA005, @CDA006, @CDA007, @Cardno, EmpCode
FROM EMPLOYEE WHERE CardNo = @Cardno AND @saveclass = 0
ON CONFLICT (Cardno, CDA002) DO NOTHING;
SELECT CASE WHEN changes() > 0 THEN '1' ELSE '0' END AS okdata,
       CASE WHEN changes() > 0 THEN ''
            WHEN @saveclass IS NOT 0 THEN 'unsupported saveclass'
            WHEN NOT EXISTS (SELECT 1 FROM EMPLOYEE WHERE CardNo = @Cardno)
              THEN 'unknown card ' || @Cardno
            ELSE 'duplicate punch' END AS errorcode)sql"};

  // Here the card number arrives in CDA008, and the answer is errorcode alone, where '' means
  // stored. ON CONFLICT covers only the pair (CDA008, CDA002): for a known card, a NULL sent for a
  // NOT NULL column fails the statement and does not come back as an errorcode.
  Procedure save_dining{"saveDINCDA", ParamsOf("saveDINCDA"), R"sql(
INSERT INTO DINCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, CDA008, CDA009,
                    CDA010, CDA011, CDA012, EmpCode)
SELECT @CDA001, @CDA002, @CDA003, @CDA004, @CDA005, @CDA006, @CDA007, @CDA008, @CDA009,
       @CDA010, @CDA011, @CDA012, EmpCode
FROM EMPLOYEE WHERE CardNo = @CDA008 AND @saveclass = 0
ON CONFLICT (CDA008, CDA002) DO NOTHING;
SELECT CASE WHEN changes() > 0 THEN ''
            WHEN @saveclass IS NOT 0 THEN 'unsupported saveclass'
            WHEN NOT EXISTS (SELECT 1 FROM EMPLOYEE WHERE CardNo = @CDA008)
              THEN 'unknown card ' || @CDA008
            ELSE 'duplicate punch' END AS errorcode)sql"};

  // saveclass 4 records a download: last download time and row time.
  Procedure save_device{"saveTIMMAC", ParamsOf("saveTIMMAC"), R"sql(
UPDATE TIMMAC SET MAC005 = @MAC005, MAC006 = @MAC006
WHERE MAC001 = @MAC001 AND @saveclass = 4;
SELECT CASE WHEN changes() > 0 THEN ''
            WHEN @saveclass IS NOT 4 THEN 'unsupported saveclass'
            ELSE 'unknown device ' || @MAC001 END AS errorcode)sql"};

  // First punch, last punch and count per employee and day, over all attendance punches.
  Procedure recalc{"AutoCalEmpKQ", ParamsOf("AutoCalEmpKQ"), R"sql(
INSERT INTO KQDAY (EmpCode, WorkDate, FirstIn, LastOut, PunchCount)
SELECT EmpCode, date(CDA002), min(CDA002), max(CDA002), count(*)
FROM TIMCDA WHERE 1 GROUP BY EmpCode, date(CDA002)
ON CONFLICT (EmpCode, WorkDate) DO UPDATE
SET FirstIn = excluded.FirstIn, LastOut = excluded.LastOut, PunchCount = excluded.PunchCount)sql"};

  // AutoCalEmpKQ ends without a SELECT and answers no row. Its WHERE 1 keeps SQLite from reading
  // ON CONFLICT as the ON of a join. Running it again overwrites a day's figures and adds nothing
  // to them: punches at 08:25, 12:01 and 18:32 give 08:25, 18:32 and 3 each time.
  return {save_punch, save_dining, save_device, recalc};
}

}  // namespace

void CreateDemoDatabase(const std::string& path) {
  std::error_code error;
  // When the path cannot be examined, exists returns false and sets error, so both are tested. A
  // file that is simply absent leaves error clear and passes.
  if (std::filesystem::exists(path, error) || error) {
    throw StoreError(kErrorServer, path + " exists already; init-demo writes a new file only");
  }
  Db db(path, true);
  // Declared after db, so it is destroyed first, while the database it works on is still open.
  Transaction transaction = Transaction::Deferred(db);
  db.Exec(kSchema);
  CreateCatalog(db);
  for (const Procedure& p : DemoProcedures()) DefineProcedure(db, p);
  // Reached only when schema, catalog and all procedures went in; an exception from any of them
  // skips it.
  transaction.Commit();
}

}  // namespace dataserver
