// Builds the web client into dist/, laid out as the host's asset table serves it.
//   pages/<page>/*.html    -> dist/<page>.html     (fragments joined in name order)
//   css/<sheet>/*.css      -> dist/css/<sheet>.css (fragments joined in name order)
//   js/native/main.js      -> dist/js/native.js    (esbuild bundle, target chrome102)
//   js/standalone/*.js     -> dist/js/*.js         (each bundled alone, target chrome102)
//   assets/build.mjs       -> dist/fonts, dist/images (generated from sources and packages)
// socket.io.min.js is the published client from node_modules.
import { build } from 'esbuild';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const webDir = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(webDir, '..');
const dist = path.resolve(process.env.BRAMLYNE_DIST || path.join(root, 'dist'));
export const TARGET = 'chrome102';

function listSorted(dir, ext) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => f.endsWith(ext)).sort();
}

function joinFragments(srcDir, ext) {
  return listSorted(srcDir, ext)
    .map((f) => fs.readFileSync(path.join(srcDir, f), 'utf8'))
    .join('\n');
}

async function main() {
  fs.rmSync(dist, { recursive: true, force: true });
  fs.mkdirSync(path.join(dist, 'js'), { recursive: true });
  fs.mkdirSync(path.join(dist, 'css'), { recursive: true });

  const pagesDir = path.join(webDir, 'pages');
  for (const page of fs.existsSync(pagesDir) ? fs.readdirSync(pagesDir).sort() : []) {
    const dir = path.join(pagesDir, page);
    if (!fs.statSync(dir).isDirectory()) continue;
    fs.writeFileSync(path.join(dist, `${page}.html`), joinFragments(dir, '.html'));
  }

  const cssDir = path.join(webDir, 'css');
  for (const sheet of fs.existsSync(cssDir) ? fs.readdirSync(cssDir).sort() : []) {
    const dir = path.join(cssDir, sheet);
    if (!fs.statSync(dir).isDirectory()) continue;
    fs.writeFileSync(path.join(dist, 'css', `${sheet}.css`), joinFragments(dir, '.css'));
  }

  const common = { bundle: true, target: TARGET, format: 'iife', legalComments: 'none', logLevel: 'warning', charset: 'utf8' };
  const nativeEntry = path.join(webDir, 'js', 'native', 'main.js');
  if (fs.existsSync(nativeEntry)) {
    await build({ ...common, entryPoints: [nativeEntry], outfile: path.join(dist, 'js', 'native.js') });
  }
  const standaloneDir = path.join(webDir, 'js', 'standalone');
  for (const f of listSorted(standaloneDir, '.js')) {
    await build({ ...common, entryPoints: [path.join(standaloneDir, f)], outfile: path.join(dist, 'js', f) });
  }

  fs.copyFileSync(
    path.join(root, 'node_modules', 'socket.io-client', 'dist', 'socket.io.min.js'),
    path.join(dist, 'js', 'socket.io.min.js'),
  );

  const assets = path.join(webDir, 'assets', 'build.mjs');
  if (fs.existsSync(assets)) {
    const mod = await import(pathToFileURL(assets).href);
    await mod.buildAssets({ root, webDir, dist });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
