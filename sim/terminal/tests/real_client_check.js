// Reads a served terminal with an open-source client of the terminals' protocol (node-zklib or
// zkteco-js, default options): the record count, the records (one line each: enrolment number,
// date, time) unless only the counts are asked for, a clear, the count again.
// Usage: node real_client_check.js MODULES_DIR CLIENT HOST PORT records|counts tcp|udp
'use strict';
const path = require('path');
const [modules, client, host, port, mode, transport] = process.argv.slice(2);

// node-zklib takes UDP by itself when TCP is refused. zkteco-js means to, but its check of the
// refusal looks at an error it has already wrapped and never matches: its UDP client is taken
// directly, on a free local port.
const open = async () => {
  if (client === 'node-zklib') {
    const zk = new (require(path.join(modules, client)))(host, Number(port), 5000, 0);
    await zk.createSocket();
    return zk;
  }
  if (transport === 'udp') {
    const zk = new (require(path.join(modules, client, 'src', 'zudp')))(host, Number(port), 5200, 0);
    await zk.createSocket();
    await zk.connect();
    return zk;
  }
  const zk = new (require(path.join(modules, client)))(host, Number(port), 5200, 5000);
  await zk.createSocket();
  return zk;
};

const two = (n) => String(n).padStart(2, '0');
const format = (d) =>
  `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
  `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
// The clients name a record's fields differently; zkteco-js gives the time as text.
const line = (record) =>
  client === 'node-zklib'
    ? `${record.deviceUserId} ${format(record.recordTime)}`
    : `${record.user_id} ${format(new Date(record.record_time))}`;

(async () => {
  const zk = await open();
  const before = await zk.getInfo();
  const lines = [`count ${before.logCounts}`];
  if (mode === 'records') {
    const logs = await zk.getAttendances();
    if (logs.err) throw logs.err;
    for (const record of logs.data) lines.push(line(record));
    // The client takes the first packet that arrives as the answer to its next command; the
    // read's last answer may have one packet more than it waits for. Let that packet arrive.
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  await zk.clearAttendanceLog();
  const after = await zk.getInfo();
  await zk.disconnect();
  lines.push(`count after clear ${after.logCounts}`);
  process.stdout.write(lines.map((text) => `record: ${text}\n`).join(''));
})().catch((error) => {
  console.error('client failed:', error);
  process.exit(1);
});
