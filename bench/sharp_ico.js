// Peer row of bench/run_cli_bench.sh: converts every file given into an icon of 64, 48,
// 32, 24 and 16 pixels with sharp-ico over sharp/libvips, one file after the other in this
// one node process, with sharp's default settings (its thread pool and cache included).
// sharp-ico writes PNG-coded entries and resizes each size from the source itself.
// libvips here has no BMP reader, so .bmp files go through sharp-bmp when it is installed.
// Usage: node sharp_ico.js NODE_MODULES_DIR OUT_DIR FILE...
"use strict";
const path = require("path");

const [modules, outDir, ...files] = process.argv.slice(2);
const load = (name) => require(path.join(path.resolve(modules), name));
const sharp = load("sharp");
const ico = load("sharp-ico");
let bmp = null;
try {
  bmp = load("sharp-bmp");
} catch (e) {
  bmp = null;
}

async function main() {
  for (const file of files) {
    const source = file.toLowerCase().endsWith(".bmp") && bmp ? bmp.sharpFromBmp(file) : sharp(file);
    const out = path.join(outDir, path.basename(file).replace(/\.[^.]*$/, "") + ".ico");
    await ico.sharpsToIco([source], out, { sizes: [64, 48, 32, 24, 16] });
  }
}

main().catch((err) => {
  console.error(`sharp-ico: ${err && err.message ? err.message : err}`);
  process.exit(1);
});
