// Reads a served terminal with an open-source client of the terminals' protocol: the record
// count, the records (one line each: enrolment number, date, time), a clear, the count again.
// Usage: node real_client_check.js MODULES_DIR HOST PORT
'use strict';
const path = require('path');
const ZKLib = require(path.join(process.argv[2], 'node-zklib'));

const two = (n) => String(n).padStart(2, '0');
const format = (d) =>
  `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
  `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;

(async () => {
  const zk = new ZKLib(process.argv[3], Number(process.argv[4]), 5000, 0);
  await zk.createSocket();
  const before = await zk.getInfo();
  const logs = await zk.getAttendances();
  if (logs.err) throw logs.err;
  // The client takes the first packet that arrives as the answer to its next command; the read's
  // last answer has one packet more than it waits for. Let that packet arrive first.
  await new Promise((resolve) => setTimeout(resolve, 500));
  await zk.clearAttendanceLog();
  const after = await zk.getInfo();
  await zk.disconnect();
  const lines = [`count ${before.logCounts}`];
  for (const record of logs.data) lines.push(`${record.deviceUserId} ${format(record.recordTime)}`);
  lines.push(`count after clear ${after.logCounts}`);
  process.stdout.write(lines.map((line) => `record: ${line}\n`).join(''));
})().catch((error) => {
  console.error('client failed:', error);
  process.exit(1);
});
