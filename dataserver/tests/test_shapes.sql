# The statements the tests send to look at and arrange the database, beyond the programs' own.
Exec halfway
Exec nowhere
Exec saveNothing
Exec saveTIMMAC 4
delete from SYSLOG
delete from TIMCDA
delete from TIMMAC where MAC001 = 10
delete from TIMMAC where MAC001 >= 10
delete from TIMMAC where MAC001 >= 10 or MAC012 = '2'
insert into EMPLOYEE values ('E901', 'a', 'b'), ('E902', 'x', 'c'), ('E903', 'y', 'd'), ('E904', 'z', 'e')
insert into MACLINK values ('4', 'GPRS')
insert into TIMMAC (MAC001, MAC002, MAC003, MAC004, MAC008, MAC009, MAC010, MAC011, MAC012, MAC013, MAC014) values (11, '11', 'T11', '01', '1', '1', 34839, 0, '2', '127.0.0.1', '')
insert into TIMMAC (MAC001, MAC002, MAC003, MAC009, MAC010, MAC012, MAC013) values (4, '007', 'gate 7', '1', 4370, '2', '10.0.0.7')
select * from nowhere
select :missing
select CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, CDA008, CDA009, CDA010, CDA011, CDA012, EmpCode from DINCDA
select CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, EmpCode from TIMCDA
select CDA001, CDA002, CDA003, CDA004, CDA005, CDA006, CDA007, Cardno, EmpCode from TIMCDA order by CDA000
select CDA002 from TIMCDA order by CDA002
select CDA002 from TIMCDA where CDA002 like :day
select CDA002 from TIMCDA where Cardno = '10025' order by rowid
select CDA002, CDA003, CDA004, CDA005, CDA006, CDA008, CDA009, CDA010, CDA011, CDA012 from DINCDA order by CDA000
select CDA002, CDA005, Cardno from TIMCDA order by CDA000
select CDA004, CDA008, CDA010, EmpCode from DINCDA
select CDA005, Cardno, CDA002 from TIMCDA order by CDA002
select CDA005, Cardno, CDA002 from TIMCDA order by CDA005, CDA002, Cardno
select CONVERT(char(5),getdate(),108)
select Cardno, CDA002, CDA005, EmpCode from TIMCDA order by CDA002
select Cardno, EmpCode from TIMCDA order by CDA000
select EmpCode, WorkDate, FirstIn, LastOut, PunchCount from KQDAY
select EmpName, ':card' as marker from EMPLOYEE where CardNo = :card or CardNo = :CARD
select GETDATE()
select LOG002, LOG004, LOG005 from SYSLOG order by LOG001
select LOG002, LOG004, LOG005 from SYSLOG order by LOG004
select LOG002, LOG004, LOG005, LOG003 from SYSLOG
select LOG002, LOG004, LOG005, LOG006, LOG007, LOG003 from SYSLOG
select LOG004 from SYSLOG
select LOG004 like '%x%' from SYSLOG
select LOG005 from SYSLOG order by LOG001
select MAC001, MAC005, MAC006 from TIMMAC order by MAC001
select MAC002 from TIMMAC where MAC001 = 3
select MAC002, MAC010, MAC013, MAC005, MAC003 from TIMMAC where MAC001 >= :first
select MAC005 from TIMMAC where MAC001 = 1
select MAC005, MAC006 from TIMMAC where MAC001 = 2
select count(*) from KQDAY
select count(*) from SYSLOG
select count(*) from TIMCDA
select count(*) from TIMCDA where CDA002 = '2012-06-05 07:02:30'
select count(*) from TIMCDA where CDA005 = '12'
select group_concat(Cardno) from TIMCDA
select hex(zeroblob(30000)) as t from TIMMAC a, TIMMAC b, TIMMAC c, TIMMAC d
select hex(zeroblob(600000)) as t
select top 1 MAC001 from TIMMAC
select top 5 percent MAC001 from TIMMAC
update TIMMAC set MAC005 = GETDATE() where MAC001 = 2
update TIMMAC set MAC005 = null, MAC006 = null
update TIMMAC set MAC007 = ''
update TIMMAC set MAC007 = '' where MAC005 is not null
update TIMMAC set MAC007 = '07:00,' || CONVERT(char(5),getdate(),108) || ',' || CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 2
update TIMMAC set MAC007 = '07:00,07:25,07:26' where MAC001 = 1
update TIMMAC set MAC012 = '4' where MAC001 = 2
update TIMMAC set MAC013 = '127.0.0.1', MAC010 = 33333 where MAC001 = 2
update TIMMAC set MAC015 = 'x' where MAC001 = 3
with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n
