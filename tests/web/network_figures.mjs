// What network play costs a page, measured in headless chromium against kovrel-relay (started here on
// 127.0.0.1): the time from a key on the page that plays to its effect on another page's canvas, on
// the relay as it is and with every message to a machine held 150 ms (its --delay), beside the time
// from the key to its effect on its own page. Prints the figures; asserts nothing.
// Usage: node tests/web/network_figures.mjs [SITE] [GAME_DIR]   (default build/web/site, build/test/game)
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { forTest, launchChromium } from "./browser.mjs";

const site = resolve(process.argv[2] || "build/web/site");
const gameDir = resolve(process.argv[3] || "build/test/game");
const Keys = 30;
const Timeout = 20000;

async function startRelay(delay) {
    const recordings = mkdtempSync(join(tmpdir(), "kovrel-relay-"));
    const options = ["--port", "0", "--address", "127.0.0.1", "--site", site, "--recordings", recordings, "--dir", gameDir];
    const relay = spawn(join(gameDir, "kovrel-relay"), [...options, "--delay", String(delay)], { stdio: ["ignore", "pipe", "inherit"] });
    const port = await new Promise((done) =>
        createInterface({ input: relay.stdout }).on("line", (line) => {
            const listening = /listening on 127\.0\.0\.1:(\d+)$/.exec(line);
            if (listening) done(Number(listening[1]));
        }),
    );
    return {
        url: `http://127.0.0.1:${port}/`,
        async stop() {
            relay.kill("SIGTERM");
            await new Promise((done) => relay.once("exit", done));
            rmSync(recordings, { recursive: true, force: true });
        },
    };
}

// A page of its own chromium that notes when it puts a picture on its canvas and when a key goes down,
// on the clock every page of this machine shares.
async function machine(url, name) {
    const chromium = await launchChromium();
    const page = await chromium.browser.newPage();
    await page.evaluateOnNewDocument((n) => {
        localStorage.setItem("kovrel-nom", n);
        window.painted = [];
        window.pressed = [];
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...args) {
            window.painted.push(performance.timeOrigin + performance.now());
            return put.apply(this, args);
        };
        document.addEventListener("keydown", (e) => window.pressed.push(performance.timeOrigin + e.timeStamp), true);
    }, name);
    await page.goto(forTest(url));
    await page.waitForFunction(() => window.kovrel && kovrel.ready(), { timeout: Timeout });
    return { page, stop: () => chromium.stop() };
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const text = (values) => `median ${median(values).toFixed(1)} ms, most ${Math.max(...values).toFixed(1)} ms`;

// Arrow keys on the opener's main menu: each moves the menu's bar, on its page and on the other.
async function measure(delay) {
    const relay = await startRelay(delay);
    const machines = [];
    try {
        return await measureOn(relay, delay, machines);
    } finally {
        for (const { stop } of machines) await stop();
        await relay.stop();
    }
}

async function measureOn(relay, delay, machines) {
    const opener = await machine(`${relay.url}?ouvrir&seed=1`, "Emilie");
    machines.push(opener);
    await opener.page.waitForSelector("#invite:not([hidden])", { timeout: Timeout });
    const code = new URL(opener.page.url()).searchParams.get("salle");
    const other = await machine(`${relay.url}?salle=${code}`, "Bruno");
    machines.push(other);
    await opener.page.keyboard.press("x");
    for (const { page } of [opener, other])
        await page.waitForFunction(() => kovrel.label() === "menu:Menu principal", { timeout: Timeout });
    const own = [], seen = [];
    for (let i = 0; i < Keys; ++i) {
        const before = await other.page.evaluate(() => window.painted.length);
        await opener.page.keyboard.press(i % 2 ? "ArrowUp" : "ArrowDown");
        await other.page.waitForFunction((n) => window.painted.length > n, { timeout: Timeout }, before);
        await new Promise((done) => setTimeout(done, 100)); // both pages still again
        const key = (await opener.page.evaluate(() => window.pressed)).at(-1);
        const first = (times) => times.find((t) => t > key) - key;
        own.push(first(await opener.page.evaluate(() => window.painted)));
        seen.push(first(await other.page.evaluate(() => window.painted)) - delay);
    }
    return { own, seen };
}

const plain = await measure(0);
console.log(`a key to its effect on its own page: ${text(plain.own)}`);
console.log(`a key to its effect on another page, on one machine: ${text(plain.seen)}`);
const delayed = await measure(150);
console.log(`the same through a relay that holds every message 150 ms, beyond those 150 ms: ${text(delayed.seen)}`);
