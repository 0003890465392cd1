// The page's own texts in every language, for the page to have them before the program has loaded.
//   node web/page_texts.mjs list index.html          the texts of the page's HTML, as tr("...") lines
//                                                    that xgettext reads (tools/extract_texts.sh)
//   node web/page_texts.mjs page OUT page.js index.html CODE=FILE.mo...
//                                                    writes OUT: page.js after a table of the
//                                                    translations of the page's texts, language by language
// The page's texts are its HTML's (each element's text and aria-label) and those its script gives tr()
// or trLater().
import { readFileSync, writeFileSync } from "node:fs";

// Text between two tags, and aria-label values, that holds a letter; entities are not used. A script
// in the page is code, not text the page shows.
function htmlTexts(html) {
    const texts = [];
    const shown = html.replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, "");
    for (const [, text] of shown.matchAll(/>([^<>]*\p{L}[^<>]*)</gu)) texts.push(text.trim());
    for (const [, text] of html.matchAll(/aria-label="([^"]*\p{L}[^"]*)"/gu)) texts.push(text);
    // The program's name is the same in every language.
    return [...new Set(texts)].filter((text) => text !== "Kovrel");
}

function scriptTexts(script) {
    return [...script.matchAll(/\btr(?:Later)?\(("(?:[^"\\]|\\.)*")/g)].map(([, literal]) => JSON.parse(literal));
}

// The translations of a compiled catalogue (gettext's .mo, UTF-8), by their French.
function readCatalogue(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const little = view.getUint32(0, true) === 0x950412de;
    if (!little && view.getUint32(0, false) !== 0x950412de) throw new Error("not a compiled catalogue");
    const word = (at) => view.getUint32(at, little);
    const decoder = new TextDecoder("utf-8", { fatal: true });
    const text = (entry) => decoder.decode(bytes.subarray(word(entry + 4), word(entry + 4) + word(entry)));
    const translations = new Map();
    for (let i = 0; i < word(8); ++i) translations.set(text(word(12) + 8 * i), text(word(16) + 8 * i));
    return translations;
}

const [command, ...rest] = process.argv.slice(2);
if (command === "list") {
    const lines = htmlTexts(readFileSync(rest[0], "utf8")).map((text) => `tr(${JSON.stringify(text)});`);
    process.stdout.write(lines.join("\n") + "\n");
} else if (command === "page") {
    const [out, scriptFile, htmlFile, ...catalogues] = rest;
    const script = readFileSync(scriptFile, "utf8");
    const texts = [...htmlTexts(readFileSync(htmlFile, "utf8")), ...scriptTexts(script)];
    const table = {};
    for (const catalogue of catalogues) {
        const [code, file] = catalogue.split("=");
        const translations = readCatalogue(readFileSync(file));
        table[code] = Object.fromEntries(texts.filter((t) => translations.has(t)).map((t) => [t, translations.get(t)]));
    }
    writeFileSync(out, `// Written by the build (web/page_texts.mjs): the page's texts in each language.\n` +
        `const KovrelTexts = ${JSON.stringify(table)};\n${script}`);
} else {
    process.stderr.write("usage: page_texts.mjs list INDEX.html | page OUT PAGE.js INDEX.html CODE=FILE.mo...\n");
    process.exit(2);
}
