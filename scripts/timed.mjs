// Runs a command and prints "<name> took N s" when it ends, keeping its exit status.
// Usage: node scripts/timed.mjs "<name>" <command> [args...]
import { spawn } from 'node:child_process';

const [name, cmd, ...args] = process.argv.slice(2);
if (!name || !cmd) {
  console.error('usage: node scripts/timed.mjs "<name>" <command> [args...]');
  process.exit(2);
}
const started = process.hrtime.bigint();
const child = spawn(cmd, args, { stdio: 'inherit' });
const report = () => {
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  console.log(`${name} took ${seconds.toFixed(1)} s`);
};
for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => child.kill(sig));
child.on('error', (err) => {
  console.error(`${name}: ${err.message}`);
  report();
  process.exit(127);
});
child.on('exit', (code, signal) => {
  report();
  process.exit(code ?? (signal ? 128 : 1));
});
