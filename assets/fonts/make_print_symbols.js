// Builds QuorvellaPrintSymbols-Regular.ttf; run by make_print_symbols.sh.
// Arguments: the output file, then the sources in order of preference.
const fs = require('fs');
const zlib = require('zlib');
const {Font} = require('fonteditor-core');

const [output, ...sources] = process.argv.slice(2);
const inflate = (data) => Array.from(zlib.inflateSync(Buffer.from(data)));
const typeOf = (file) => (file.endsWith('.woff') ? 'woff' : 'ttf');
const read = (file, subset) => Font.create(fs.readFileSync(file), {type: typeOf(file), inflate, subset, hinting: false});

// "file" keeps every code point from U+2000 up; "file#266D,266F" only those.
const taken = new Set();
const copyrights = [];
let merged = null;
for (const source of sources) {
  const [file, only] = source.split('#');
  const codePoints = only
    ? only.split(',').map((hex) => parseInt(hex, 16))
    : Object.keys(read(file).get().cmap).map(Number).filter((c) => c >= 0x2000);
  const wanted = codePoints.filter((c) => !taken.has(c));
  if (wanted.length === 0) continue;
  const font = read(file, wanted);
  wanted.forEach((c) => taken.add(c));
  const copyright = font.get().name.copyright;
  if (copyright && !copyrights.includes(copyright)) copyrights.push(copyright);
  if (merged === null) {
    merged = font;
  } else {
    merged.merge(font, {scale: 1000 / font.get().head.unitsPerEm, adjustGlyf: false});
  }
}

const ttf = merged.get();
ttf.head.unitsPerEm = 1000;
// JetBrains Mono's vertical metrics, so a symbol never makes a mono line taller.
Object.assign(ttf.hhea, {ascent: 1020, descent: -300, lineGap: 0});
Object.assign(ttf['OS/2'], {
  sTypoAscender: 1020, sTypoDescender: -300, sTypoLineGap: 0, usWinAscent: 1020, usWinDescent: 300,
});
Object.assign(ttf.name, {
  fontFamily: 'Quorvella Print Symbols',
  fontSubFamily: 'Regular',
  fullName: 'Quorvella Print Symbols Regular',
  postScriptName: 'QuorvellaPrintSymbols-Regular',
  uniqueSubFamily: 'QuorvellaPrintSymbols-Regular',
  copyright: copyrights.join(' '),
});
fs.writeFileSync(output, Buffer.from(merged.write({type: 'ttf', hinting: false})));
console.log(`${output}: ${taken.size} code points`);
