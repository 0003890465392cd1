// Network play in the browser: pages in rooms of kovrel-relay, which each test starts on a free port of
// 127.0.0.1 with the web folder to serve, and stops (or of the relay inside kovrel --host, which serves
// the game folder's site/). Every page runs in a chromium of its own, as on a
// machine of its own. A whole game played by two pages, each key given where its player sits, ends
// with every page's own recording equal to the relay's, which kovrel-replay --play --check replays:
// the same screens, records and wait labels at every wait point.
//   KOVREL_SITE: the web folder; KOVREL_GAME_DIR: the desktop game folder, with kovrel-relay and
//   kovrel-replay.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer, connect } from "node:net";
import { createInterface } from "node:readline";
import { describe, test } from "node:test";
import { promisify } from "node:util";
import { gunzipSync, gzipSync } from "node:zlib";
import { fetchRaw, forTest, launchChromium } from "./browser.mjs";
import { Timeout, waitFor } from "./checkpoints.mjs";

const site = resolve(process.env.KOVREL_SITE || "build/web/site");
const gameDir = resolve(process.env.KOVREL_GAME_DIR || "build/test/game");

// ---- The relay ----

// kovrel-relay on a free port, serving the web folder (or another), with more options; its rooms'
// recordings in a folder of its own.
async function startRelay(more = [], folder = site) {
    const recordings = mkdtempSync(join(tmpdir(), "kovrel-relay-"));
    const options = ["--port", "0", "--address", "127.0.0.1", "--site", folder, "--recordings", recordings, "--dir", gameDir, ...more];
    const relay = spawn(join(gameDir, "kovrel-relay"), options, { stdio: ["ignore", "pipe", "pipe"] });
    const notes = [];
    createInterface({ input: relay.stderr }).on("line", (line) => notes.push(line));
    const ended = new Promise((resolve) => relay.once("exit", resolve));
    const port = await new Promise((resolve, reject) => {
        createInterface({ input: relay.stdout }).on("line", (line) => {
            const listening = /listening on 127\.0\.0\.1:(\d+)$/.exec(line);
            if (listening) resolve(Number(listening[1]));
        });
        ended.then((status) => reject(new Error(`kovrel-relay ended (${status}): ${notes.join("\n")}`)));
    });
    return {
        url: `http://127.0.0.1:${port}/`,
        address: `127.0.0.1:${port}`,
        notes,
        recording: (code) => keptRecording(recordings, code, notes),
        async stop() {
            relay.kill("SIGTERM");
            await ended;
            rmSync(recordings, { recursive: true, force: true });
        },
    };
}

// A port nothing listens on now.
async function freePort() {
    const server = createServer();
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

// A redis-server of its own on 127.0.0.1, keeping nothing on disk, for relays that share their rooms.
async function startRedis() {
    const folder = mkdtempSync(join(tmpdir(), "kovrel-redis-"));
    const port = await freePort();
    const options = ["--port", String(port), "--bind", "127.0.0.1", "--save", "", "--appendonly", "no", "--dir", folder];
    const redis = spawn("redis-server", options, { stdio: ["ignore", "pipe", "inherit"] });
    const ended = new Promise((resolve) => redis.once("exit", resolve));
    await new Promise((resolve, reject) => {
        createInterface({ input: redis.stdout }).on("line", (line) => line.includes("Ready to accept connections") && resolve());
        ended.then((status) => reject(new Error(`redis-server ended (${status})`)));
    });
    return {
        address: `127.0.0.1:${port}`,
        async stop() {
            redis.kill("SIGTERM");
            await ended;
            rmSync(folder, { recursive: true, force: true });
        },
    };
}

// The room's game as a relay keeps it in its recordings folder, once it has its end.
async function keptRecording(recordings, code, notes) {
    const found = () => readdirSync(recordings).find((name) => name.includes(code));
    for (let waited = 0; waited < Timeout; waited += 50) {
        const name = found();
        const text = name ? readFileSync(join(recordings, name), "utf8") : "";
        if (/\n\d+ e \d+\n$/.test(text)) return { text, file: join(recordings, name) };
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`the relay kept no whole recording of room ${code}: ${notes.join("\n")}`);
}

// A way to the relay that the test can cut: every connection through it ends at once, as when a
// network drops, and new ones end too until it is let through again. Held, it keeps back what the
// relay says to the next connection after its handshake, as a relay still finding the room does, and
// keeps the first line of each message the page sends meanwhile (before) and once let go (after).
async function startCut(relay) {
    const target = new URL(relay.url);
    const sockets = new Set();
    let closed = false;
    let holding = false;
    const held = [];
    const server = createServer((socket) => {
        if (closed) return socket.destroy();
        const onward = connect(Number(target.port), target.hostname);
        for (const [from, to] of [[socket, onward], [onward, socket]]) {
            sockets.add(from);
            from.on("close", () => sockets.delete(from));
            from.on("error", () => to.destroy());
        }
        socket.pipe(onward);
        if (!holding) return onward.pipe(socket);
        holding = false;
        held.push(holdAnswers(socket, onward));
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/`,
        held,
        cut() {
            closed = true;
            for (const socket of sockets) socket.destroy();
        },
        letThrough({ hold = false } = {}) {
            closed = false;
            holding = hold;
        },
        async stop() {
            this.cut();
            await new Promise((resolve) => server.close(resolve));
        },
    };
}

// The page's WebSocket messages as they pass (masked frames after the request's head), and what the
// relay says after its handshake's answer kept until release().
function holdAnswers(socket, onward) {
    const connection = { before: [], after: [], holding: true };
    let input = Buffer.alloc(0);
    let inHead = true;
    socket.on("data", (chunk) => {
        input = Buffer.concat([input, chunk]);
        if (inHead) {
            const end = input.indexOf("\r\n\r\n");
            if (end < 0) return;
            input = input.subarray(end + 4);
            inHead = false;
        }
        for (;;) {
            if (input.length < 2) return;
            let length = input[1] & 0x7f;
            let at = 2;
            if (length === 126) [length, at] = input.length < 4 ? [Infinity, 0] : [input.readUInt16BE(2), 4];
            if (length === 127) [length, at] = input.length < 10 ? [Infinity, 0] : [Number(input.readBigUInt64BE(2)), 10];
            if (input.length < at + 4 + length) return;
            const mask = input.subarray(at, at + 4);
            const text = Buffer.from(input.subarray(at + 4, at + 4 + length).map((byte, i) => byte ^ mask[i % 4])).toString();
            const opcode = input[0] & 0x0f;
            if (opcode === 1 || opcode === 2) (connection.holding ? connection.before : connection.after).push(text.split("\n")[0]);
            input = input.subarray(at + 4 + length);
        }
    });
    let answer = Buffer.alloc(0);
    let kept = [];
    onward.on("data", (chunk) => {
        if (!connection.holding) return socket.write(chunk);
        if (answer !== null) {
            answer = Buffer.concat([answer, chunk]);
            const end = answer.indexOf("\r\n\r\n");
            if (end < 0) return;
            socket.write(answer.subarray(0, end + 4));
            chunk = answer.subarray(end + 4);
            answer = null;
        }
        kept.push(chunk);
    });
    connection.release = () => {
        connection.holding = false;
        for (const chunk of kept) socket.write(chunk);
        kept = [];
    };
    return connection;
}

// Until check() is true (Timeout at most).
async function until(check, what) {
    for (let waited = 0; waited < Timeout; waited += 20) {
        if (check()) return;
        await new Promise((resolve) => setTimeout(resolve, 20));
    }
    throw new Error(`never: ${what}`);
}

// ---- The machines ----

// A page in a chromium of its own, with the clipboard the page may write and read; beforeLoad(page)
// runs before the page loads (to give it what a tab keeps).
async function openMachine(relay, path = "", beforeLoad = async () => {}) {
    const chromium = await launchChromium();
    const context = chromium.browser.defaultBrowserContext();
    await context.overridePermissions(relay.url, ["clipboard-read", "clipboard-write", "clipboard-sanitized-write"]);
    const page = await chromium.browser.newPage();
    await page.setViewport({ width: 1400, height: 1000 });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    // Every file the page asks of the relay is served.
    page.on("response", (response) => response.status() >= 400 && errors.push(`${response.status()} ${response.url()}`));
    await beforeLoad(page);
    await page.goto(forTest(relay.url + path));
    return { page, errors, stop: () => chromium.stop() };
}

const ready = (page) => waitFor(page, () => window.kovrel && kovrel.ready(), undefined, "the program");
// The relay has let the page in: it offers the room's link.
const inRoom = (page) => page.waitForSelector("#invite:not([hidden])", { timeout: Timeout });

// The name given in the page's box, and one of its buttons pressed.
async function answerBox(page, name, button) {
    await page.waitForSelector("#network-box[open]", { timeout: Timeout });
    await page.$eval("#network-name", (field) => (field.value = ""));
    await page.type("#network-name", name);
    await page.click(button);
}

// Opens a room from the page's box; the room's code once the relay has let the page in.
async function openRoom(machine, name) {
    await ready(machine.page);
    await machine.page.click("#network");
    await Promise.all([machine.page.waitForNavigation(), answerBox(machine.page, name, "#network-open")]);
    await inRoom(machine.page);
    return new URL(machine.page.url()).searchParams.get("salle");
}

// A page that opens the room's link and enters as name, with the box's button given.
async function enterRoom(relay, code, name, button = "#network-join", query = "") {
    const machine = await openMachine(relay, `?salle=${code}${query}`);
    await answerBox(machine.page, name, button);
    await inRoom(machine.page);
    return machine;
}

const titleIs = (machine, title) => waitFor(machine.page, (t) => document.title === t, title, `the title ${title}`);

// ---- Desktop programs, each in a window of its own on a private X server ----

// xdotool on the X server of display.
const xdotool = (display, ...options) =>
    promisify(execFile)("xdotool", options, { env: { ...process.env, DISPLAY: display } }).then(({ stdout }) => stdout.trim());

async function startX() {
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
        stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    const display = await new Promise((resolve) => createInterface({ input: x.stdio[3] }).once("line", resolve));
    return {
        display: `:${display}`,
        async stop() {
            x.kill("SIGTERM");
            await new Promise((resolve) => x.once("exit", resolve));
        },
    };
}

// kovrel in a window, with data and settings folders of its own under work.
async function startDesktop(x, work, name, options) {
    const home = join(work, name);
    mkdirSync(home, { recursive: true });
    const env = {
        ...process.env,
        DISPLAY: x.display,
        XDG_DATA_HOME: join(home, "data"),
        XDG_CONFIG_HOME: join(home, "config"),
    };
    const program = spawn(join(gameDir, "kovrel"), ["--dir", gameDir, "--scale", "1", "--mute", "--name", name, ...options], {
        env,
        stdio: ["ignore", "pipe", "pipe"],
    });
    const out = [], notes = [];
    createInterface({ input: program.stdout }).on("line", (line) => out.push(line));
    createInterface({ input: program.stderr }).on("line", (line) => notes.push(line));
    const ended = new Promise((resolve) => program.once("exit", resolve));
    const window = (await xdotool(x.display, "search", "--sync", "--pid", String(program.pid))).split("\n")[0];
    const title = () => xdotool(x.display, "getwindowname", window).catch(() => "");
    return {
        out,
        notes,
        home,
        title,
        // Until the window's title says text.
        async await(text) {
            for (let waited = 0; waited < Timeout; waited += 50) {
                if ((await title()).includes(text)) return;
                await new Promise((resolve) => setTimeout(resolve, 50));
            }
            throw new Error(`${name}'s title never said "${text}" (it says "${await title()}")`);
        },
        key: (...names) => xdotool(x.display, "key", "--window", window, "--delay", "80", ...names),
        type: (text) => xdotool(x.display, "type", "--window", window, "--delay", "100", text),
        ended,
        // Its own recording of the room's game (not the relay's, named by the room).
        recording: () => {
            const folder = join(home, "data", "kovrel", "recordings");
            const own = readdirSync(folder).filter((file) => /^[\d_-]+\.kovrec$/.test(file)).sort();
            return readFileSync(join(folder, own.at(-1)), "utf8");
        },
        async stop() {
            program.kill("SIGKILL");
            await ended;
        },
    };
}

// ---- Playing ----

const keys = (...names) => names;
const DomKeys = { Esc: "Escape", Space: "Space", PgDn: "PageDown", Left: "ArrowLeft" };

// The program goes on to the first wait point starting with prefix once its input is taken, and
// stands there; or goes on without standing anywhere (release).
async function goOnUntil(page, prefix) {
    await page.evaluate((p) => kovrel.goOnUntil(p), prefix);
    await waitFor(page, () => kovrel.held() || kovrel.exitCode() !== null, undefined, `the wait point ${prefix}`);
}
const release = (page) => page.evaluate(() => kovrel.goOnUntil("\n")); // no label starts so

// One step of the game: the machine where the player sits stands at the step's place, and takes its
// keys one at a time as a person gives them.
async function play(machines, step) {
    const { page } = machines[step.who];
    await goOnUntil(page, step.at);
    for (const [k, name] of step.input.entries()) {
        await page.keyboard.press(DomKeys[name] || name);
        if (k < step.input.length - 1) await goOnUntil(page, "");
    }
    await release(page);
}

// A short game of two rounds, Emilie (player 1, and the room's opener) against Bruno (player 2): with
// seed 1, Bruno plays first; each ends a round with a kamikaze.
const Game = [
    { who: "A", at: "title", input: keys("x") },
    { who: "A", at: "menu:Menu principal", input: keys("Enter") },
    { who: "A", at: "message:Emplacement", input: keys("Enter") },
    { who: "B", at: "turn:2", input: keys("PgDn", "Enter") },
    { who: "B", at: "key:eliminated", input: keys("Space") },
    { who: "A", at: "menu:1er tour", input: keys("Enter") },
    { who: "A", at: "turn:1", input: keys("PgDn", "Enter") },
    { who: "A", at: "key:eliminated", input: keys("Space") },
    { who: "A", at: "key:statistics", input: keys("Space") },
    { who: "A", at: "menu:Menu principal", input: keys("Esc") },
    { who: "A", at: "message:Quitter", input: keys("Left", "Enter") },
];

// ---- Comparing ----

// A recording's entries as "CALL KIND VALUES", the time spent standing left out (each machine stood
// as long as its own player).
function entries(recording) {
    const lines = recording.slice(recording.indexOf("\ninputs\n") + 8).split("\n").filter(Boolean);
    let call = 0;
    return lines.map((line) => {
        const [step, kind, ...values] = line.split(" ");
        call += Number(step.split("/")[0]);
        return [call, kind, ...(kind === "c" ? [] : values)].join(" ");
    });
}

// A recording's state hashes, "CALL HASH" each.
const hashes = (recording) => entries(recording).filter((entry) => entry.split(" ")[1] === "h");

function replayCheck(file) {
    const replay = join(gameDir, "kovrel-replay");
    return promisify(execFile)(replay, ["--play", file, "--check", "--dir", gameDir]);
}

async function endOf(machine) {
    await waitFor(machine.page, () => kovrel.exitCode() !== null, undefined, "the end of the program");
    return machine.page.evaluate(() => ({
        exitCode: kovrel.exitCode(),
        text: document.getElementById("ended-text").textContent,
        recording: kovrel.recording(),
        dump: kovrel.dump(),
        frameDifference: kovrel.frameDifference(),
    }));
}

// ---- The tests ----

// Stops every machine of the test, then the relay.
function cleanUp(t, relay, machines) {
    t.after(async () => {
        for (const machine of Object.values(machines)) await machine.stop();
        await relay.stop();
    });
}

// The room's game is over: its recording on relay replays with --check, and every page ended well
// with a recording equal to it, no machine told that its game differed.
async function pagesEndAsTheRoom(relay, code, machines) {
    const kept = await relay.recording(code);
    await replayCheck(kept.file);
    for (const [who, machine] of Object.entries(machines)) {
        const end = await endOf(machine);
        assert.equal(end.exitCode, 0, `${who}: the program's end`);
        assert.deepEqual(entries(end.recording), entries(kept.text), `${who}: its recording, against the relay's`);
        assert.deepEqual(machine.errors, [], `${who}: errors on the page`);
    }
    assert.deepEqual(relay.notes.filter((note) => note.includes("differs")), [], "machines whose game differed");
}

// The relay sends the page's larger files gzipped (the build writes their copies) to a browser that
// takes gzip, and the files themselves to any other.
test("the relay serves a file's gzipped copy to a browser that takes gzip", async () => {
    const relay = await startRelay();
    const port = Number(relay.address.split(":")[1]);
    try {
        for (const file of ["kovrel.wasm", "kovrel.js", "page.js"]) {
            const bytes = readFileSync(join(site, file));
            const gzipped = await fetchRaw(port, `/${file}`, { "Accept-Encoding": "gzip, deflate, br" });
            assert.equal(gzipped.headers["content-encoding"], "gzip", file);
            assert.ok(gzipped.body.length < bytes.length / 2, `${file}: ${gzipped.body.length} bytes gzipped`);
            assert.deepEqual(gunzipSync(gzipped.body), bytes, file);
            const plain = await fetchRaw(port, `/${file}?salle=X`, { "Accept-Encoding": "gzip;q=0" });
            assert.equal(plain.headers["content-encoding"], undefined, file);
            assert.deepEqual(plain.body, bytes, file);
        }
    } finally {
        await relay.stop();
    }
});

// Each file, and each of its copies, has a tag of its own: the browser asks again with it, and gets
// 304 without a body while the file is unchanged; a file written again has a new tag at once.
test("the relay answers a browser whose copy is current with 304", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kovrel-site-"));
    cpSync(site, folder, { recursive: true });
    const relay = await startRelay([], folder);
    const port = Number(relay.address.split(":")[1]);
    const asked = (path, known, headers = {}) => fetchRaw(port, path, known ? { ...headers, "If-None-Match": known } : headers);
    try {
        const tags = new Set();
        for (const [path, headers] of [["/kovrel.wasm", {}], ["/kovrel.wasm", { "Accept-Encoding": "gzip" }], ["/", {}]]) {
            const what = `${path} ${JSON.stringify(headers)}`;
            const first = await asked(path, undefined, headers);
            assert.equal(first.status, 200, what);
            assert.match(first.headers.etag, /^"[0-9a-f]+-[0-9a-f]{16}"$/, what);
            assert.equal(first.headers["cache-control"], "no-cache", what);
            assert.equal(first.headers.vary, "Accept-Encoding", what);
            tags.add(first.headers.etag);
            for (const known of [first.headers.etag, `"other", W/${first.headers.etag}`]) {
                const again = await asked(`${path}?salle=X`, known, headers);
                assert.equal(again.status, 304, `${what} ${known}`);
                assert.equal(again.body.length, 0, what);
                assert.equal(again.headers.etag, first.headers.etag, what);
                assert.equal(again.headers["cache-control"], "no-cache", what);
            }
        }
        assert.equal(tags.size, 3, "a tag for each file and each copy");
        const [plainTag, gzipTag] = [...tags];
        assert.equal((await asked("/kovrel.wasm", plainTag, { "Accept-Encoding": "gzip" })).status, 200, "the plain copy's tag, for the gzipped one");
        assert.equal((await asked("/kovrel.wasm", gzipTag)).status, 200, "the gzipped copy's tag, for the plain one");

        // A new build's style, of the same length, written over the old one and its copy.
        const style = readFileSync(join(folder, "page.css"), "utf8");
        const old = await asked("/page.css", undefined, { "Accept-Encoding": "gzip" });
        const oldPlain = await asked("/page.css");
        const next = style.replace(/[a-z]/, (letter) => (letter === "a" ? "b" : "a"));
        writeFileSync(join(folder, "page.css"), next);
        writeFileSync(join(folder, "page.css.gz"), gzipSync(next));
        for (const [before, headers] of [[old, { "Accept-Encoding": "gzip" }], [oldPlain, {}]]) {
            const changed = await asked("/page.css", before.headers.etag, headers);
            assert.equal(changed.status, 200, JSON.stringify(headers));
            assert.notEqual(changed.headers.etag, before.headers.etag, JSON.stringify(headers));
            const bytes = headers["Accept-Encoding"] ? gunzipSync(changed.body) : changed.body;
            assert.equal(bytes.toString(), next, JSON.stringify(headers));
        }
    } finally {
        await relay.stop();
        rmSync(folder, { recursive: true, force: true });
    }
});

describe("a game between pages", () => {
    test("each player's keys on their own page; a player back after a crash, a spectator from round 2", async (t) => {
        const relay = await startRelay();
        const machines = {};
        cleanUp(t, relay, machines);
        machines.A = await openMachine(relay, "?seed=1");
        const code = await openRoom(machines.A, "Emilie");
        assert.match(code, /^[2-9A-HJKMNP-Z]{10}$/, "the room's code");

        // Inviter puts the room's link on the clipboard, and says it.
        await machines.A.page.click("#invite");
        const link = `${relay.url}?salle=${code}`;
        await waitFor(machines.A.page, (l) => document.getElementById("invite-note").textContent === `Lien copié : ${l}`, link, "the link said");
        assert.equal(await machines.A.page.evaluate(() => navigator.clipboard.readText()), link);

        // Bruno opens the link; the page asks his name before it enters the room.
        machines.B = await enterRoom(relay, code, "Bruno");
        const room = `Kovrel — salle ${code} — `;
        for (const step of Game) {
            if (step.at === "turn:2") {
                // Bruno's browser dies in his turn; the others wait for him, and he comes back to it
                // with the secret the tab kept.
                await goOnUntil(machines.B.page, "turn:2");
                await titleIs(machines.A, `${room}Bruno joue (navigateur)`);
                const token = await machines.B.page.evaluate((c) => sessionStorage.getItem(`kovrel-salle-${c}`), code);
                assert.match(token, /^[0-9a-f]{32}$/, "the secret the tab keeps");
                await machines.B.stop();
                await titleIs(machines.A, `${room}en attente de Bruno`);
                const keep = (page) => page.evaluateOnNewDocument((c, secret) => sessionStorage.setItem(`kovrel-salle-${c}`, secret), code, token);
                machines.B = await openMachine(relay, `?salle=${code}`, keep);
                await inRoom(machines.B.page);
                await titleIs(machines.A, `${room}Bruno joue (navigateur)`);
            }
            if (step.at === "menu:1er tour") machines.C = await enterRoom(relay, code, "Chloé", "#network-watch", "&regarder");
            await play(machines, step);
        }

        const kept = await relay.recording(code);
        await replayCheck(kept.file);
        assert.deepEqual(relay.notes.filter((note) => note.includes("differs")), [], "machines whose game differed");
        const ends = {};
        for (const who of ["A", "B", "C"]) ends[who] = await endOf(machines[who]);
        for (const [who, end] of Object.entries(ends)) {
            assert.equal(end.exitCode, 0, `${who}: the program's end`);
            assert.equal(end.text, "Kovrel est terminé.", `${who}: the end page`);
            assert.deepEqual(entries(end.recording), entries(kept.text), `${who}: its recording, against the relay's`);
            assert.equal(end.frameDifference, 0, `${who}: the last screen on the canvas`);
            assert.equal(end.dump, ends.A.dump, `${who}: the last screen, against Emilie's`);
            assert.deepEqual(machines[who].errors, [], `${who}: errors on the page`);
        }
    });
});

describe("the room's language", () => {
    test("a page in French plays an English room's game in English, as its opener", async (t) => {
        const relay = await startRelay();
        const machines = {};
        cleanUp(t, relay, machines);
        machines.A = await openMachine(relay, "?seed=1&lang=en");
        const code = await openRoom(machines.A, "Emilie");
        machines.B = await enterRoom(relay, code, "Bruno");
        assert.equal(await machines.B.page.$eval("#network", (e) => e.textContent), "Partie en réseau", "the page's own texts");
        await titleIs(machines.B, `Kovrel — room ${code} — Emilie plays (browser)`);
        await goOnUntil(machines.A.page, "title");
        await machines.A.page.keyboard.press("x");
        await goOnUntil(machines.A.page, "menu:Main menu");
        const menu = await machines.A.page.evaluate(() => kovrel.dump());
        await waitFor(machines.B.page, (screen) => kovrel.dump() === screen, menu, "Emilie's English menu on Bruno's page");
        assert.deepEqual([machines.A.errors, machines.B.errors], [[], []]);
    });
});

describe("the page's own boxes", () => {
    test("a name is asked, a room that is not there is said, and Esc offers to leave the room", async (t) => {
        const relay = await startRelay();
        const machines = {};
        cleanUp(t, relay, machines);
        machines.A = await openMachine(relay);
        const code = await openRoom(machines.A, "Emilie");

        // The box wants a name, and a code of ten of the relay's letters.
        machines.B = await openMachine(relay);
        const { page } = machines.B;
        await ready(page);
        await page.click("#network");
        await answerBox(page, " ", "#network-join");
        assert.equal(await page.$eval("#network-error", (e) => e.textContent), "Donnez votre nom.");
        await answerBox(page, "Bruno", "#network-join");
        assert.equal(await page.$eval("#network-error", (e) => e.textContent), "Un code de salle a 10 lettres et chiffres.");
        await page.type("#network-code", "zzzz zzzz zz"); // any case, with spaces
        await Promise.all([page.waitForNavigation(), page.click("#network-join")]);
        assert.equal(new URL(page.url()).searchParams.get("salle"), "ZZZZZZZZZZ");
        await waitFor(page, () => kovrel.exitCode() !== null, undefined, "the refusal");
        assert.equal(await page.$eval("#ended-text", (e) => e.textContent), "Impossible d'entrer dans la salle : il n'y a pas de salle ZZZZZZZZZZ.");

        // In the room, Esc where another machine speaks opens the page's box: Non (Esc) stays, Oui
        // leaves, and the game goes on for the others.
        await machines.B.stop();
        machines.B = await enterRoom(relay, code, "Bruno");
        const box = () => machines.B.page.evaluate(() => document.getElementById("leave-box").open);
        await machines.B.page.keyboard.press("Escape");
        await waitFor(machines.B.page, () => document.getElementById("leave-box").open, undefined, "the box");
        await machines.B.page.keyboard.press("Escape");
        await waitFor(machines.B.page, () => !document.getElementById("leave-box").open, undefined, "the box closed");
        await machines.B.page.keyboard.press("Escape");
        await waitFor(machines.B.page, () => document.getElementById("leave-box").open, undefined, "the box again");
        await machines.B.page.keyboard.press("ArrowLeft");
        await machines.B.page.keyboard.press("Enter");
        await waitFor(machines.B.page, () => kovrel.exitCode() !== null, undefined, "the page leaving");
        assert.equal(await box(), false);
        assert.equal(await machines.B.page.$eval("#ended-text", (e) => e.textContent), "Vous avez quitté la partie en réseau.");
        await Promise.all([machines.B.page.waitForNavigation(), machines.B.page.click("#restart")]);
        assert.equal(new URL(machines.B.page.url()).searchParams.has("salle"), false, "the page again, out of the room");

        await goOnUntil(machines.A.page, "title");
        await machines.A.page.keyboard.press("x");
        await goOnUntil(machines.A.page, "menu:Menu principal");
        assert.deepEqual([machines.A.errors, machines.B.errors], [[], []]);
    });
});

describe("a connection that drops", () => {
    test("comes back by itself, sends nothing before its welcome, and the game goes on as the room's", async (t) => {
        const relay = await startRelay();
        const way = await startCut(relay);
        const machines = {};
        t.after(async () => {
            for (const machine of Object.values(machines)) await machine.stop();
            await way.stop();
            await relay.stop();
        });
        machines.A = await openMachine(relay, "?seed=1");
        const code = await openRoom(machines.A, "Emilie");
        machines.B = await enterRoom(way, code, "Bruno");
        const room = `Kovrel — salle ${code} — `;
        for (const step of Game) {
            if (step.at === "turn:2") {
                // The connection drops while Bruno stands at his turn: he and the others see it.
                await goOnUntil(machines.B.page, "turn:2");
                way.cut();
                await release(machines.B.page);
                await titleIs(machines.B, `${room}connexion perdue, nouvelle tentative…`);
                await titleIs(machines.A, `${room}en attente de Bruno`);
                // The relay keeps its welcome back a while: Bruno plays on meanwhile (his keys go to
                // the room once he is welcomed), and his page sends nothing more than its first message.
                way.letThrough({ hold: true });
                await until(() => way.held.length && way.held[0].before.length, "the page back through the held way");
                await goOnUntil(machines.B.page, "turn:2");
                for (const key of ["ArrowLeft", "ArrowRight", "ArrowLeft", "ArrowRight"]) {
                    await machines.B.page.keyboard.press(key);
                    await goOnUntil(machines.B.page, "");
                }
                const [back] = way.held;
                back.release();
                await release(machines.B.page);
                await titleIs(machines.B, `${room}Joueur 2 : ← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide`);
                await titleIs(machines.A, `${room}Bruno joue (navigateur)`);
                await until(() => back.after.length, "a message of the page's after its welcome");
                assert.deepEqual(back.before.map((line) => line.split(" ")[0]), ["back"], "what the page sent before its welcome");
            }
            await play(machines, step);
        }
        await pagesEndAsTheRoom(relay, code, machines);
    });
});

describe("relays that share their rooms", () => {
    test("the pages of a room go on through the second relay of their list when the first stops", async (t) => {
        const redis = await startRedis();
        const relays = [];
        const machines = {};
        t.after(async () => {
            for (const machine of Object.values(machines)) await machine.stop();
            for (const relay of relays) await relay.stop();
            await redis.stop();
        });
        for (let i = 0; i < 2; ++i) relays.push(await startRelay(["--redis", redis.address]));
        const [first, second] = relays;
        const list = `${first.address},${second.address}`;
        // What is not a relay's address is left out of the list.
        machines.A = await openMachine(first, `?seed=1&relais=127.0.0.1:1/x,${list},a@b`);
        const code = await openRoom(machines.A, "Emilie");
        // The link the page gives names the relays too.
        await machines.A.page.click("#invite");
        const link = `${first.url}?salle=${code}&relais=${encodeURIComponent(list)}`;
        await waitFor(machines.A.page, (l) => document.getElementById("invite-note").textContent === `Lien copié : ${l}`, link, "the link said");
        machines.B = await enterRoom(first, code, "Bruno", "#network-join", `&relais=${list}`);
        const room = `Kovrel — salle ${code} — `;
        for (const step of Game) {
            if (step.at === "turn:2") {
                // The first relay stops while Bruno stands at his turn: both pages go on through the second.
                await goOnUntil(machines.B.page, "turn:2");
                await first.stop();
                await release(machines.B.page);
                await titleIs(machines.B, `${room}Joueur 2 : ← → angle, ↑ ↓ force, PgPréc/PgSuiv arme, Entrée tir, F1 aide`);
                await titleIs(machines.A, `${room}Bruno joue (navigateur)`);
            }
            await play(machines, step);
        }
        await pagesEndAsTheRoom(second, code, machines);
    });
});

describe("a game between desktop programs and a page", () => {
    test("two desktops and a page, each holding a player; every machine plays the room's game", async (t) => {
        const x = await startX();
        const work = mkdtempSync(join(tmpdir(), "kovrel-desktops-"));
        const machines = {};
        t.after(async () => {
            for (const machine of Object.values(machines)) await machine.stop();
            await x.stop();
            rmSync(work, { recursive: true, force: true });
        });
        // Alice's program opens the room on the relay inside it, which serves the page of its link.
        const alice = await startDesktop(x, work, "Alice", ["--host", "--listen", "127.0.0.1:0", "--seed", "1"]);
        machines.alice = alice;
        await alice.await("une touche pour commencer");
        const room = alice.out.map((line) => /kovrel --join (\S+)/.exec(line)).find(Boolean)?.[1];
        assert.ok(room, `Alice's program says how to join: ${alice.out.join(" / ")}`);
        const code = room.split("/")[1];
        const link = alice.out.map((line) => /(http:\/\/127\.0\.0\.1:\d+\/)\?salle=(\w+)/.exec(line)).find(Boolean);
        assert.ok(link && link[2] === code, `the page's link: ${alice.out.join(" / ")}`);
        const relay = { url: link[1] };

        // Alice makes the game one round of three players, then Bruno and Chloé come in.
        await alice.key("x");
        await alice.await("Menu principal");
        await alice.key("Down", "Return");
        await alice.await("Choix");
        await alice.key("Down", "Return");
        await alice.await("Menu principal");
        await alice.key(...Array(6).fill("Down"), "Return");
        await alice.await("Choix");
        await alice.key("Up", "Return");
        await alice.await("Menu principal");
        const bruno = await startDesktop(x, work, "Bruno", ["--join", room]);
        machines.bruno = bruno;
        await bruno.await("Alice joue (bureau)");
        machines.chloe = await enterRoom(relay, code, "Chloé");
        const chloe = machines.chloe.page;
        await titleIs(machines.chloe, `Kovrel — salle ${code} — Alice joue (bureau)`);

        // At each turn the player whose turn it is fires the kamikaze where that player sits, and goes on
        // from "… éliminé" there, until one tank is left. The machine that plays says so in its title.
        await alice.key(...Array(7).fill("Up"), "Return");
        await alice.await("Emplacement");
        await alice.key("Return");
        const page = { title: () => chloe.title() };
        const places = [[alice, "Joueur 1 :"], [bruno, "Joueur 2 :"], [page, "Joueur 3 :"]];
        const onScreen = async () => {
            for (const [machine, turn] of places) {
                const title = await machine.title();
                if (title.includes(turn) || title.includes("une touche pour continuer") || title.includes("Statistiques"))
                    return { machine, title, turn: title.includes(turn) };
            }
            return null;
        };
        for (let steps = 0; ; ++steps) {
            assert.ok(steps < 20, "the round does not end");
            let at = null;
            for (let waited = 0; !at && waited < Timeout; waited += 50) {
                at = await onScreen();
                if (!at) await new Promise((resolve) => setTimeout(resolve, 50));
            }
            assert.ok(at, "no machine plays");
            if (at.title.includes("Statistiques")) break;
            if (at.machine !== page) {
                await (at.turn ? at.machine.key("Next", "Return") : at.machine.key("space"));
            } else {
                const label = at.turn ? "turn:3" : "key:";
                await play({ C: machines.chloe }, { who: "C", at: label, input: at.turn ? keys("PgDn", "Enter") : keys("Space") });
            }
            for (let waited = 0; (await at.machine.title()) === at.title && waited < Timeout; waited += 50)
                await new Promise((resolve) => setTimeout(resolve, 50));
        }
        await alice.await("Statistiques");
        await alice.key("space");
        await alice.await("Menu principal");
        await alice.key("Escape");
        await alice.await("Quitter Kovrel");
        await alice.key("Left");
        await alice.key("Return").catch(() => {}); // the window may be gone before xdotool is done

        for (const desktop of [alice, bruno]) assert.equal(await desktop.ended, 0, "a desktop program's end");
        const kept = await keptRecording(join(alice.home, "data", "kovrel", "recordings"), code, alice.notes);
        await replayCheck(kept.file);
        assert.ok(hashes(kept.text).length > 10, "the room's recording holds the game");
        assert.deepEqual(alice.notes.filter((note) => note.includes("differs")), [], "machines whose game differed");
        assert.deepEqual(hashes(alice.recording()), hashes(kept.text), "Alice's game, against the room's");
        assert.deepEqual(hashes(bruno.recording()), hashes(kept.text), "Bruno's game, against the room's");
        const end = await endOf(machines.chloe);
        assert.equal(end.exitCode, 0, "the page's end");
        assert.deepEqual(entries(end.recording), entries(kept.text), "Chloé's recording, against the relay's");
        assert.deepEqual(machines.chloe.errors, [], "errors on the page");
    });
});
