-- The demo HRM database for PostgreSQL: the same tables, view, sample rows and procedures as the
-- SQLite demo, with the procedures as PostgreSQL procedures whose output parameters are INOUT.
-- Names keep their letter case (quoted), as the programs and SQL Server spell them.

CREATE TABLE MACLINK (
  LNK001 text PRIMARY KEY,
  LNK002 text NOT NULL
);

CREATE TABLE TIMMAC (
  MAC001 integer PRIMARY KEY,
  MAC002 text NOT NULL UNIQUE,
  MAC003 text NOT NULL,
  MAC004 text NOT NULL DEFAULT '01',
  MAC005 timestamp(0),
  MAC006 timestamp(0),
  MAC007 text NOT NULL DEFAULT '',
  MAC008 text NOT NULL DEFAULT '0',
  MAC009 text NOT NULL DEFAULT '1',
  MAC010 integer NOT NULL DEFAULT 0,
  MAC011 integer NOT NULL DEFAULT 0,
  MAC012 text NOT NULL REFERENCES MACLINK(LNK001),
  MAC013 text NOT NULL DEFAULT '',
  MAC014 text NOT NULL DEFAULT '',
  MAC015 text NOT NULL DEFAULT ''
);

-- A device downloaded in the current minute is left out, so two cycles in one minute do not
-- fetch the same terminal twice.
CREATE VIEW vTIMMAC AS
SELECT m.MAC001, m.MAC002, m.MAC003, m.MAC004, m.MAC005, m.MAC006, m.MAC007, m.MAC008,
       m.MAC009, m.MAC010, m.MAC011, m.MAC012, m.MAC013, m.MAC014, m.MAC015,
       l.LNK002 AS MAC012_Name
FROM TIMMAC m LEFT JOIN MACLINK l ON l.LNK001 = m.MAC012
WHERE m.MAC005 IS NULL OR date_trunc('minute', m.MAC005) <> date_trunc('minute', localtimestamp)
ORDER BY m.MAC001;

CREATE TABLE EMPLOYEE (
  EmpCode text PRIMARY KEY,
  EmpName text NOT NULL,
  CardNo text NOT NULL UNIQUE
);

CREATE TABLE TIMCDA (
  CDA000 serial PRIMARY KEY,
  CDA001 integer NOT NULL DEFAULT 0,
  CDA002 timestamp(0) NOT NULL,
  CDA003 text NOT NULL DEFAULT '',
  CDA004 text NOT NULL DEFAULT '',
  CDA005 text NOT NULL DEFAULT '',
  CDA006 text NOT NULL DEFAULT '',
  CDA007 integer NOT NULL DEFAULT 0,
  Cardno text NOT NULL,
  EmpCode text NOT NULL REFERENCES EMPLOYEE(EmpCode),
  CreatedAt timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  UNIQUE (Cardno, CDA002)
);

CREATE TABLE DINCDA (
  CDA000 serial PRIMARY KEY,
  CDA001 integer NOT NULL DEFAULT 0,
  CDA002 timestamp(0) NOT NULL,
  CDA003 text NOT NULL DEFAULT '',
  CDA004 text NOT NULL DEFAULT '',
  CDA005 text NOT NULL DEFAULT '',
  CDA006 text NOT NULL DEFAULT '',
  CDA007 integer NOT NULL DEFAULT 0,
  CDA008 text NOT NULL,
  CDA009 text NOT NULL DEFAULT '',
  CDA010 timestamp(0),
  CDA011 integer NOT NULL DEFAULT 0,
  CDA012 text NOT NULL DEFAULT '',
  EmpCode text NOT NULL REFERENCES EMPLOYEE(EmpCode),
  UNIQUE (CDA008, CDA002)
);

-- The day as text, as the SQLite demo keeps it.
CREATE TABLE KQDAY (
  EmpCode text NOT NULL REFERENCES EMPLOYEE(EmpCode),
  WorkDate text NOT NULL,
  FirstIn timestamp(0) NOT NULL,
  LastOut timestamp(0) NOT NULL,
  PunchCount integer NOT NULL,
  PRIMARY KEY (EmpCode, WorkDate)
);

CREATE TABLE SYSLOG (
  LOG001 serial PRIMARY KEY,
  LOG002 text,
  LOG003 timestamp(0) NOT NULL DEFAULT localtimestamp(0),
  LOG004 text,
  LOG005 integer,
  LOG006 text,
  LOG007 text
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

CREATE PROCEDURE saveTIMCDA("saveclass" integer, "CDA001" integer, "CDA002" timestamp,
                            "CDA003" text, "CDA004" text, "CDA005" text, "CDA006" text,
                            "CDA007" integer, "Cardno" text, INOUT "okdata" text,
                            INOUT "errorcode" text)
LANGUAGE plpgsql AS $$
DECLARE
  stored integer;
BEGIN
  INSERT INTO TIMCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, EmpCode)
  SELECT "CDA001", "CDA002", "CDA003", "CDA004", "CDA005", "CDA006", "CDA007", "Cardno",
         e.EmpCode
  FROM EMPLOYEE e WHERE e.CardNo = "Cardno" AND "saveclass" = 0
  ON CONFLICT (Cardno, CDA002) DO NOTHING;
  GET DIAGNOSTICS stored = ROW_COUNT;
  "okdata" := CASE WHEN stored > 0 THEN '1' ELSE '0' END;
  "errorcode" := CASE WHEN stored > 0 THEN ''
                      WHEN "saveclass" IS DISTINCT FROM 0 THEN 'unsupported saveclass'
                      WHEN NOT EXISTS (SELECT 1 FROM EMPLOYEE e WHERE e.CardNo = "Cardno")
                        THEN 'unknown card ' || "Cardno"
                      ELSE 'duplicate punch' END;
END $$;

CREATE PROCEDURE saveDINCDA("saveclass" integer, "CDA001" integer, "CDA002" timestamp,
                            "CDA003" text, "CDA004" text, "CDA005" text, "CDA006" text,
                            "CDA007" integer, "CDA008" text, "CDA009" text,
                            "CDA010" timestamp, "CDA011" integer, "CDA012" text,
                            INOUT "errorcode" text)
LANGUAGE plpgsql AS $$
DECLARE
  stored integer;
BEGIN
  INSERT INTO DINCDA (CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, CDA008, CDA009,
                      CDA010, CDA011, CDA012, EmpCode)
  SELECT "CDA001", "CDA002", "CDA003", "CDA004", "CDA005", "CDA006", "CDA007", "CDA008",
         "CDA009", "CDA010", "CDA011", "CDA012", e.EmpCode
  FROM EMPLOYEE e WHERE e.CardNo = "CDA008" AND "saveclass" = 0
  ON CONFLICT (CDA008, CDA002) DO NOTHING;
  GET DIAGNOSTICS stored = ROW_COUNT;
  "errorcode" := CASE WHEN stored > 0 THEN ''
                      WHEN "saveclass" IS DISTINCT FROM 0 THEN 'unsupported saveclass'
                      WHEN NOT EXISTS (SELECT 1 FROM EMPLOYEE e WHERE e.CardNo = "CDA008")
                        THEN 'unknown card ' || "CDA008"
                      ELSE 'duplicate punch' END;
END $$;

-- saveclass 4 records a download: last download time and row time.
CREATE PROCEDURE saveTIMMAC("saveclass" integer, "MAC001" integer, "MAC002" text,
                            "MAC003" text, "MAC004" text, "MAC005" timestamp,
                            "MAC006" timestamp, "MAC007" text, "MAC008" text, "MAC009" text,
                            "MAC010" integer, "MAC011" integer, "MAC012" text, "MAC013" text,
                            "MAC014" text, "MAC015" text, "MAC016" text, "MAC017" text,
                            "MAC018" text, INOUT "errorcode" text)
LANGUAGE plpgsql AS $$
DECLARE
  stored integer;
BEGIN
  UPDATE TIMMAC SET MAC005 = "MAC005", MAC006 = "MAC006"
  WHERE TIMMAC.MAC001 = "MAC001" AND "saveclass" = 4;
  GET DIAGNOSTICS stored = ROW_COUNT;
  "errorcode" := CASE WHEN stored > 0 THEN ''
                      WHEN "saveclass" IS DISTINCT FROM 4 THEN 'unsupported saveclass'
                      ELSE 'unknown device ' || "MAC001" END;
END $$;

-- First punch, last punch and count per employee and day, over all attendance punches.
CREATE PROCEDURE AutoCalEmpKQ()
LANGUAGE sql AS $$
INSERT INTO KQDAY (EmpCode, WorkDate, FirstIn, LastOut, PunchCount)
SELECT EmpCode, to_char(CDA002, 'YYYY-MM-DD'), min(CDA002), max(CDA002), count(*)
FROM TIMCDA GROUP BY EmpCode, to_char(CDA002, 'YYYY-MM-DD')
ON CONFLICT (EmpCode, WorkDate) DO UPDATE
SET FirstIn = excluded.FirstIn, LastOut = excluded.LastOut, PunchCount = excluded.PunchCount
$$;
