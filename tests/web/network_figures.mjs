// What network play costs a page, measured in headless chromium against kovrel-relay (started here on
// 127.0.0.1): the time from a key on the page that plays to its effect on another page's canvas, on
// the relay as it is and with every message to a machine held 150 ms (its --delay), beside the time
// from the key to its effect on its own page. Prints the figures; asserts nothing.
// Then a desktop program (kovrel --host, under a private X server) whose keys a page follows: the time
// from xdotool's key to its effect on the desktop's own screen and on the page's canvas, both on the
// wall's clock, and how much later the page shows it than the desktop.
// Last, with a recording, a page that arrives LATE seconds (40 unless said) into that game, which
// kovrel-relay-load plays in a room in real time: how many times faster than the game it catches up.
// Usage: node tests/web/network_figures.mjs [SITE] [GAME_DIR] [RECORDING [LATE]]
//   (default build/web/site, build/test/game; tools/recording_figures.sh GAME_DIR KEEP_DIR keeps a
//   typical game's recording, typical.kovrec, in KEEP_DIR; KOVREL_CATCH_UP_ONLY=1 measures that alone)
import { execFile, spawn } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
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
        address: `127.0.0.1:${port}`,
        recordings,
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
    await opener.page.waitForFunction(() => kovrel.label() === "menu:Menu principal", { timeout: Timeout });
    // A listener passes its wait points without standing there: it is at the menu once it shows it.
    const menu = await opener.page.evaluate(() => kovrel.dump());
    await other.page.waitForFunction((screen) => kovrel.dump() === screen, { timeout: Timeout }, menu);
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

// ---- A desktop program's keys, on a page ----

const tools = resolve(import.meta.dirname, "../../tools");

// What to add to a page's performance.timeOrigin + performance.now() for the wall's clock (Date.now),
// which another program of this machine reads too: the two may differ by a few milliseconds.
function wallClockOffset() {
    const offsets = [];
    for (let i = 0; i < 1000; ++i) offsets.push(Date.now() - (performance.timeOrigin + performance.now()));
    offsets.sort((a, b) => a - b);
    return offsets[offsets.length >> 1] + 0.5; // Date.now() counts whole milliseconds
}

const xdotool = (display, ...options) =>
    promisify(execFile)("xdotool", options, { env: { ...process.env, DISPLAY: display } }).then(({ stdout }) => stdout.trim());

async function measureDesktop() {
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], { stdio: ["ignore", "ignore", "ignore", "pipe"] });
    const display = `:${await new Promise((done) => createInterface({ input: x.stdio[3] }).once("line", done))}`;
    const home = mkdtempSync(join(tmpdir(), "kovrel-desktop-"));
    const env = { ...process.env, DISPLAY: display, XDG_DATA_HOME: join(home, "data"), XDG_CONFIG_HOME: join(home, "config") };
    const options = ["--dir", gameDir, "--scale", "1", "--mute", "--name", "Alice", "--host", "--listen", "127.0.0.1:0", "--seed", "1"];
    const desktop = spawn(join(gameDir, "kovrel"), options, { env, stdio: ["ignore", "pipe", "inherit"] });
    const machines = [];
    try {
        const link = await new Promise((done) =>
            createInterface({ input: desktop.stdout }).on("line", (line) => {
                const found = /(http:\/\/\S+\?salle=\w+)/.exec(line);
                if (found) done(found[1]);
            }),
        );
        const window = (await xdotool(display, "search", "--sync", "--pid", String(desktop.pid))).split("\n")[0];
        const title = () => xdotool(display, "getwindowname", window);
        const page = await machine(link, "Bruno");
        machines.push(page);
        await xdotool(display, "key", "--window", window, "x");
        for (let waited = 0; !(await title()).includes("Menu principal"); waited += 50) {
            if (waited > Timeout) throw new Error("the desktop's menu did not come");
            await new Promise((done) => setTimeout(done, 50));
        }
        await page.page.waitForFunction(() => kovrel.dump().length > 0, { timeout: Timeout });
        // The desktop's own screen, watched by tools/key_seen.py on the wall's clock, and the page's
        // canvas, its times set on that clock too: how much later the page shows a key than the desktop.
        const offset = await page.page.evaluate(wallClockOffset);
        const typing = spawn(join(tools, "key_seen.py"), [window], { env: { ...process.env, DISPLAY: display }, stdio: ["pipe", "pipe", "inherit"] });
        const answers = createInterface({ input: typing.stdout })[Symbol.asyncIterator]();
        const seen = [], own = [], later = [];
        try {
            for (let i = 0; i < Keys; ++i) {
                const before = await page.page.evaluate(() => window.painted.length);
                typing.stdin.write(`${i % 2 ? "Up" : "Down"}\n`);
                const [key, , shown] = (await answers.next()).value.split(" ").map(Number);
                if (shown < 0) throw new Error(`key ${i + 1} did not change the desktop's screen`);
                await page.page.waitForFunction((n) => window.painted.length > n, { timeout: Timeout }, before);
                await new Promise((done) => setTimeout(done, 100)); // both machines still again
                const painted = (await page.page.evaluate(() => window.painted)).map((t) => t + offset).find((t) => t > key);
                seen.push(painted - key);
                own.push(shown - key);
                later.push(painted - shown);
            }
        } finally {
            typing.stdin.end();
        }
        return { seen, own, later };
    } finally {
        for (const { stop } of machines) await stop();
        desktop.kill("SIGKILL");
        x.kill("SIGTERM");
        rmSync(home, { recursive: true, force: true });
    }
}

// ---- A page that arrives late ----

// The calls a recording's entries reach (each entry's step counts from the one before).
function callsOf(recording) {
    const lines = recording.split("\n");
    let calls = 0;
    for (const line of lines.slice(lines.indexOf("inputs") + 1)) if (line) calls += Number(line.split(" ")[0].split("/")[0]);
    return calls;
}

// The recorded game played in a room in real time; a page that arrives late seconds into it plays
// what the room's log holds then without pacing: those seconds of the game, over the time it takes
// to reach that call.
async function measureCatchUp(recording, late) {
    const relay = await startRelay(0);
    const machines = [];
    let load = null;
    try {
        const options = ["--relay", relay.address, "--rooms", "1", "--watchers", "0", "--games", "1"];
        load = spawn(join(gameDir, "..", "tools", "kovrel-relay-load"), [...options, "--dir", gameDir, recording], { stdio: ["ignore", "ignore", "pipe"] });
        const code = await new Promise((done) =>
            createInterface({ input: load.stderr }).on("line", (line) => {
                const live = /room (\w+): live/.exec(line);
                if (live) done(live[1]);
            }),
        );
        const live = performance.now();
        await new Promise((done) => setTimeout(done, late * 1000));
        const kept = readdirSync(relay.recordings).find((name) => name.includes(code));
        const joined = performance.now();
        const target = callsOf(readFileSync(join(relay.recordings, kept), "utf8"));
        const watcher = await machine(`${relay.url}?salle=${code}&regarder`, "Chloé");
        machines.push(watcher);
        const started = performance.now(); // the program runs: what comes now is its catching up
        while (callsOf(await watcher.page.evaluate(() => kovrel.recording())) < target) {
            if (performance.now() - joined > Timeout) throw new Error("the late page never caught up");
            await new Promise((done) => setTimeout(done, 5));
        }
        const now = performance.now();
        return { played: (joined - live) / 1000, took: (now - started) / 1000, page: (started - joined) / 1000 };
    } finally {
        for (const { stop } of machines) await stop();
        if (load) load.kill("SIGTERM");
        await relay.stop();
    }
}

if (!process.env.KOVREL_CATCH_UP_ONLY) {
    const plain = await measure(0);
    console.log(`a key to its effect on its own page: ${text(plain.own)}`);
    console.log(`a key to its effect on another page, on one machine: ${text(plain.seen)}`);
    const delayed = await measure(150);
    console.log(`the same through a relay that holds every message 150 ms, beyond those 150 ms: ${text(delayed.seen)}`);
    const desktop = await measureDesktop();
    console.log(`a key on a desktop program (xdotool) to its effect on its own screen: ${text(desktop.own)}`);
    console.log(`the same key to its effect on a page, on one machine: ${text(desktop.seen)}`);
    console.log(`the page later than the desktop's own screen by: ${text(desktop.later)}`);
}
if (process.argv[4]) {
    const { played, took, page } = await measureCatchUp(resolve(process.argv[4]), Number(process.argv[5] || 40));
    console.log(`a page that arrives ${played.toFixed(1)} s into a game plays them in ${took.toFixed(2)} s once its program runs (${page.toFixed(2)} s to open the page before): ${(played / took).toFixed(0)} times the game's pace`);
}
