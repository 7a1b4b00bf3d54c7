// Takes real-time punches from a served terminal with an open-source client of the terminals'
// protocol (node-zklib or zkteco-js, getRealTimeLogs): prints "registered" once it asked for
// them, then "event: USER DATE TIME" for each punch, and ends after COUNT of them.
// Usage: node real_client_live.js MODULES_DIR CLIENT HOST PORT COUNT
'use strict';
const path = require('path');
const [modules, client, host, port, count] = process.argv.slice(2);

const two = (n) => String(n).padStart(2, '0');
const format = (d) =>
  `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
  `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;

(async () => {
  const timeout = client === 'node-zklib' ? 5000 : 5200;
  const zk = new (require(path.join(modules, client)))(host, Number(port), timeout, 5000);
  await zk.createSocket();
  let left = Number(count);
  // Both clients hand each event to the callback as { userId, attTime }.
  const onEvent = async (event) => {
    process.stdout.write(`event: ${event.userId} ${format(event.attTime)}\n`);
    if (--left === 0) {
      await zk.disconnect();
      process.exit(0);
    }
  };
  await zk.getRealTimeLogs(onEvent);
  process.stdout.write('registered\n');
})().catch((error) => {
  console.error('client failed:', error);
  process.exit(1);
});
