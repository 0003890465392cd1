// What the web page costs, measured in headless chromium: the size of what it downloads, the time
// from the page's start to the title on the canvas, and the share of the page's main thread the
// game keeps busy while it waits at the title and at the main menu. Prints the figures; asserts
// nothing. Usage: node tests/web/figures.mjs [SITE]   (default build/web/site)
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { startBrowser } from "./browser.mjs";

const site = resolve(process.argv[2] || "build/web/site");
const Loads = 5;
const IdleSeconds = 10;

function kilobytes(bytes) {
    return `${(bytes / 1024).toFixed(1)} KB`;
}

for (const file of ["kovrel.wasm", "kovrel.js", "kovrel.data", "page.js", "index.html", "page.css"]) {
    const bytes = readFileSync(join(site, file));
    console.log(`${file}: ${kilobytes(bytes.length)}, ${kilobytes(gzipSync(bytes, { level: 9 }).length)} gzipped`);
}

const chromium = await startBrowser(site);

// Milliseconds from the start of the page's navigation to the title screen on the canvas.
async function loadToTitle() {
    const page = await chromium.browser.newPage();
    await page.goto(chromium.url);
    const handle = await page.waitForFunction(
        () => window.kovrel && kovrel.ready() && kovrel.label() === "title" && kovrel.presented() && performance.now(),
        { polling: 1 },
    );
    const ms = await handle.jsonValue();
    await page.close();
    return ms;
}

const times = [];
for (let i = 0; i < Loads; ++i) times.push(await loadToTitle());
times.sort((a, b) => a - b);
console.log(`page load to the title: median ${times[Loads >> 1].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(", ")})`);

// The page's main thread busy over the next IdleSeconds, as a share of the time.
async function busyShare(page) {
    const cdp = await page.createCDPSession();
    await cdp.send("Performance.enable");
    const taskSeconds = async () =>
        (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
    const before = await taskSeconds();
    const started = Date.now();
    await new Promise((done) => setTimeout(done, IdleSeconds * 1000));
    const after = await taskSeconds();
    return (100 * (after - before)) / ((Date.now() - started) / 1000);
}

const blank = await chromium.browser.newPage();
await blank.goto(`${chromium.url}nothing-here`);
console.log(`an empty page, for comparison: main thread busy ${(await busyShare(blank)).toFixed(2)} % of the time`);
await blank.close();

const page = await chromium.browser.newPage();
await page.goto(chromium.url);
await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title");
console.log(`waiting at the title: main thread busy ${(await busyShare(page)).toFixed(2)} % of the time`);
await page.keyboard.press("x");
await page.waitForFunction(() => kovrel.label().startsWith("menu:"), { timeout: 10000 });
await new Promise((done) => setTimeout(done, 1000));
console.log(`waiting at the main menu: main thread busy ${(await busyShare(page)).toFixed(2)} % of the time`);
await chromium.stop();
