// A node --test reporter that writes one line per test file when it ends: "<ms> ok|failed <file>",
// the file's own wall time from start to end (its set-up included). Used beside the usual reporter:
//   node --test --test-reporter=spec --test-reporter-destination=stdout \
//     --test-reporter=./scripts/test-files-reporter.mjs --test-reporter-destination=FILE ...
export default async function* fileTimes(source) {
  for await (const event of source) {
    const d = event.data;
    if (event.type !== 'test:complete' || !d || !d.file || d.name !== d.file || d.nesting !== 0) continue;
    yield `${d.details.duration_ms.toFixed(0)} ${d.details.passed ? 'ok' : 'failed'} ${d.file}\n`;
  }
}
