// What the web page costs, measured in headless chromium: the size of what it downloads (and what
// English adds to it), the time from the page's start to the title on the canvas by the page's own
// mark (a first visit, in French and in English; switching from one to the other with the page's list;
// again from what the service worker kept; on an emulated phone, as it is and slowed as a mid-range
// phone on a mobile network), the size of the phone's keys, and the share of the page's main thread
// the game keeps busy while it waits at the title (from its first frame, then the next ten seconds)
// and at the main menu.
// Prints the figures; asserts nothing.
// Usage: node tests/web/figures.mjs [SITE]   (default build/web/site)
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { gzipSync } from "node:zlib";
import { forTest, startBrowser } from "./browser.mjs";

const site = resolve(process.argv[2] || "build/web/site");
const Loads = 5;
const IdleSeconds = 10;

function kilobytes(bytes) {
    return `${(bytes / 1024).toFixed(1)} KB`;
}

const Phone = { viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } };
// As Lighthouse slows a page down for a mobile: a four times slower processor, 150 ms round trips,
// 1.6 Mbit/s down and 750 kbit/s up.
const Slowed = { cpu: 4, network: { offline: false, latency: 150, downloadThroughput: 200000, uploadThroughput: 93750 } };
// Android counts 160 of its pixels (which CSS pixels are on a phone) to an inch.
const PixelsPerInch = 160;

const SiteFiles = ["kovrel.wasm", "kovrel.js", "kovrel.data", "page.js", "index.html", "page.css", "service-worker.js"];
for (const file of [...SiteFiles, "manifest.webmanifest", "icon-192.png", "icon-512.png"]) {
    const bytes = readFileSync(join(site, file));
    console.log(`${file}: ${kilobytes(bytes.length)}, ${kilobytes(gzipSync(bytes, { level: 9 }).length)} gzipped`);
}

// What English adds: its catalogue and help texts in kovrel.data, the page's texts in page.js.
const english = [join(site, "../catalogues/lang/en/kovrel.mo"), ...["Aide", "AideMenu", "AideOptJ"].map((f) => join(site, `../../../data/lang/en/${f}.txt`))];
const inData = english.reduce((sum, file) => sum + readFileSync(file).length, 0);
const pageTable = readFileSync(join(site, "page.js"), "utf8").split("\n")[1];
const englishBytes = Buffer.concat(english.map((file) => readFileSync(file)));
console.log(`English: ${kilobytes(inData)} of kovrel.data (its catalogue and help texts, ` +
    `${kilobytes(gzipSync(englishBytes, { level: 9 }).length)} gzipped alone), ` +
    `${kilobytes(Buffer.byteLength(pageTable))} of page.js (the page's own texts)`);

const chromium = await startBrowser(site);

// When the page's program put its title on the canvas: the page's own mark (kovrel-shown, set as the
// screen of the program's first wait point is on the canvas), read once it is there, so that neither
// the reading nor the browser's driving counts. Milliseconds from the start of the page's navigation,
// and the same on the clock of the browser's every page (performance.timeOrigin's).
async function titleShown(page) {
    await page.waitForFunction(() => performance.getEntriesByName("kovrel-shown").length > 0, { timeout: 120000 });
    const { at, origin, label } = await page.evaluate(() => {
        const mark = performance.getEntriesByName("kovrel-shown")[0];
        return { at: mark.startTime, origin: performance.timeOrigin, label: mark.detail };
    });
    if (label !== "title") throw new Error(`the page's first wait point is ${JSON.stringify(label)}, not the title`);
    return { at, absolute: origin + at };
}

// Milliseconds from the start of the page's navigation to the title screen on the canvas, in a
// browser context of its own (nothing kept from another load) unless one is given.
async function loadToTitle({ size, slowed, context, search = "" } = {}) {
    const own = context ? null : await chromium.browser.createBrowserContext();
    const page = await (context || own).newPage();
    if (size) await page.emulate({ userAgent: await chromium.browser.userAgent(), ...size });
    if (slowed) {
        const cdp = await page.createCDPSession();
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowed.cpu });
        await cdp.send("Network.enable");
        await cdp.send("Network.emulateNetworkConditions", slowed.network);
    }
    await page.goto(forTest(`${chromium.url}${search}`));
    const { at } = await titleShown(page);
    marks.push(await page.evaluate(() => Object.fromEntries(performance.getEntriesByType("mark").map((m) => [m.name, m.startTime]))));
    await page.close();
    await own?.close();
    return at;
}

// The page's own marks of each load (web/page.js): when its script ran, asked for the program, had the
// program's runtime ready, drew its first frame and had the title on the canvas.
let marks = [];
function medianOf(values) {
    const sorted = [...values].sort((a, b) => a - b);
    return sorted[sorted.length >> 1];
}

async function median(what, options) {
    const times = [];
    marks = [];
    for (let i = 0; i < Loads; ++i) times.push(await loadToTitle(options));
    times.sort((a, b) => a - b);
    console.log(`${what}: median ${times[Loads >> 1].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(", ")})`);
    const names = Object.keys(marks[0]).filter((name) => name.startsWith("kovrel-"));
    console.log(`  the page's marks, medians: ${names.map((name) => `${name.slice(7)} ${medianOf(marks.map((m) => m[name])).toFixed(0)} ms`).join(", ")}`);
}

await median("page load to the title, first visit");
// French and English loads taken in turns, so that neither has the browser's warming up to itself.
{
    const times = { fr: [], en: [] };
    for (let i = 0; i < Loads; ++i)
        for (const lang of ["fr", "en"]) times[lang].push(await loadToTitle({ search: `?lang=${lang}` }));
    for (const lang of ["fr", "en"]) {
        const sorted = times[lang].sort((a, b) => a - b);
        console.log(`page load to the title with ?lang=${lang}, first visit: median ${sorted[Loads >> 1].toFixed(0)} ms`);
    }
}

// From the choice of English in the page's list of languages to the English title on the canvas.
{
    const times = [];
    for (let i = 0; i < Loads; ++i) {
        const context = await chromium.browser.createBrowserContext();
        const page = await context.newPage();
        await page.goto(forTest(chromium.url));
        await titleShown(page);
        const chosen = await page.evaluate(() => performance.timeOrigin + performance.now());
        await Promise.all([page.waitForNavigation(), page.select("#language", "en")]);
        times.push((await titleShown(page)).absolute - chosen);
        await context.close();
    }
    times.sort((a, b) => a - b);
    console.log(`switching to English with the page's list, to the English title: median ${times[Loads >> 1].toFixed(0)} ms (${times.map((t) => t.toFixed(0)).join(", ")})`);
}
const kept = await chromium.browser.createBrowserContext();
const first = await kept.newPage();
await first.goto(forTest(chromium.url));
await first.waitForFunction(async () => navigator.serviceWorker.controller && (await caches.keys()).length === 1);
await median("page load to the title, again from the service worker's files", { context: kept });
await kept.close();
await median("a phone's page (390 x 844, emulated) to the title, first visit", { size: Phone });
await median("the same slowed as a mid-range phone on a mobile network", { size: Phone, slowed: Slowed });

// The phone's keys, upright and on its side.
for (const [side, size] of [["upright", Phone], ["on its side", { viewport: { ...Phone.viewport, width: 844, height: 390, isLandscape: true } }]]) {
    const context = await chromium.browser.createBrowserContext();
    const page = await context.newPage();
    await page.emulate({ userAgent: await chromium.browser.userAgent(), ...size });
    await page.goto(forTest(chromium.url));
    await page.waitForFunction(() => window.kovrel && kovrel.ready() && document.body.classList.contains("touch"));
    const keys = await page.evaluate(() =>
        [...document.querySelectorAll(".pad button")].map((b) => [b.dataset.key, b.getBoundingClientRect().width, b.getBoundingClientRect().height]),
    );
    const screen = await page.$eval("#screen", (c) => [c.getBoundingClientRect().width, c.getBoundingClientRect().height]);
    const mm = (px) => ((px / PixelsPerInch) * 25.4).toFixed(1);
    const square = keys.find(([key]) => key === "ArrowUp");
    const wide = keys.find(([key]) => key === "Enter");
    console.log(
        `the phone's keys, ${side}: ${square[1].toFixed(1)} px square (${mm(square[1])} mm), Entrée ` +
            `${wide[1].toFixed(1)} x ${wide[2].toFixed(1)} px; the screen ${screen[0].toFixed(0)} x ${screen[1].toFixed(0)} px`,
    );
    await context.close();
}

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
await page.goto(forTest(chromium.url));
await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title");
// In the title's first seconds the page is still settling (the service worker installs and keeps the
// page's files); the next ten seconds are the title as it waits.
console.log(`at the title from its first frame: main thread busy ${(await busyShare(page)).toFixed(2)} % of the time`);
console.log(`waiting at the title: main thread busy ${(await busyShare(page)).toFixed(2)} % of the time`);
await page.keyboard.press("x");
await page.waitForFunction(() => kovrel.label().startsWith("menu:"), { timeout: 10000 });
await new Promise((done) => setTimeout(done, 1000));
console.log(`waiting at the main menu: main thread busy ${(await busyShare(page)).toFixed(2)} % of the time`);
await chromium.stop();
