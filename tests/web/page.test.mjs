// The game on its web page, in headless chromium, against kovrel-replay: for the same seed and the same
// inputs, the page's video memory, canvas, records and wait labels equal the replay's at every
// checkpoint of one whole game. Then the keys the page hands the BIOS, and keys typed the moment a
// wait point comes.
//   KOVREL_SITE: the web folder (build/web/site); KOVREL_GAME_DIR: the desktop game folder, with
//   kovrel-replay and the data.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { forTest, startBrowser } from "./browser.mjs";
import {
    Height, Seed, Timeout, Width, compareCheckpoint, goOnUntil, openPage, pagePoint, play, runReplay, snapshot, waitFor,
} from "./checkpoints.mjs";
import { readPng } from "./png.mjs";

const site = resolve(process.env.KOVREL_SITE || "build/web/site");

// ---- The inputs, as a script names them and as the browser types them ----

const key = (name) => ({ key: name });
const type = (text) => ({ text });
const click = (x, y) => ({ click: [x, y] });
const keys = (...names) => names.map(key);

const DomKeys = {
    Enter: "Enter", Esc: "Escape", Backspace: "Backspace", Tab: "Tab", Space: "Space",
    Up: "ArrowUp", Down: "ArrowDown", Left: "ArrowLeft", Right: "ArrowRight",
    PgUp: "PageUp", PgDn: "PageDown", Home: "Home", End: "End", Ins: "Insert", Del: "Delete",
};

// One game from the title to the quit. Every step ends at a checkpoint: the first wait point whose
// label starts with `await` once its input is taken. The caret of an input box blinks by the clock,
// which the replay's is not: there the screens may differ by the caret alone.
const Game = [
    { name: "title screen", input: [], await: "title" },
    { name: "start-up text, main menu", input: keys("x"), await: "menu:Menu principal", meanwhile: startUpTextShown },
    { name: "main menu after arrow keys", input: keys("Down", "Down"), await: "menu:Menu principal" },
    { name: "a click on a menu line", input: [click(190, 284)], await: "menu:Options" },
    { name: "the start position's list", input: [click(150, 155)], await: "list:" },
    { name: "placing by hand", input: keys("Down", "Enter"), await: "menu:Options" },
    { name: "back to the main menu", input: [click(76, 274)], await: "menu:Menu principal" },
    { name: "the first tank to place", input: [click(190, 164)], await: "place:1" },
    { name: "the second tank to place", input: [click(150, 300)], await: "place:2" },
    { name: "the placement", input: [click(470, 300)], await: "message:Emplacement" },
    { name: "the first turn", input: keys("Enter"), await: "turn:" },
    { name: "a turn aimed with keys", input: keys("Left", "Left", "Left", "Up", "Up", "Up"), await: "turn:2" },
    { name: "a flight and its explosion", input: keys("Enter"), await: "turn:1" },
    { name: "the kamikaze chosen", input: keys("PgDn"), await: "turn:1" },
    { name: "… éliminé", input: keys("Enter"), await: "key:eliminated" },
    { name: "the end of the round", input: keys("Space"), await: "menu:1er tour" },
    { name: "the statistics", input: keys("Up", "Enter"), await: "key:statistics" },
    { name: "the main menu again", input: keys("Space"), await: "menu:Menu principal" },
    { name: "the names", input: [click(190, 204)], await: "list:" },
    { name: "an input box", input: keys("Enter"), await: "input:", caret: true },
    {
        name: "a name typed with accents",
        input: [...keys(...Array(8).fill("Backspace")), type("Hélène")],
        await: "input:",
        caret: true,
    },
    { name: "the name confirmed", input: keys("Enter"), await: "message:Contr" },
    { name: "the name kept", input: keys("Enter"), await: "menu:Menu principal" },
    { name: "the input box again", input: keys("Enter", "Enter"), await: "input:", caret: true },
    { name: "a letter typed", input: [type("x")], await: "input:", caret: true },
    { name: "Esc in an input box", input: keys("Esc"), await: "message:Contr" },
    { name: "the name unchanged", input: keys("Enter"), await: "menu:Menu principal" },
    { name: "the quit box", input: keys("Esc"), await: "message:Quitter" },
    { name: "the end page", input: keys("Left", "Enter") },
];

function scriptLine(input) {
    if (input.key) return `key ${input.key}`;
    if (input.text) return `keys ${input.text}`;
    return `click ${input.click[0]} ${input.click[1]}`;
}

// ---- Driving the page ----

// The keys, characters and clicks of an input, one at a time as a person gives them.
function units(input) {
    return input.text ? [...input.text].map(type) : [input];
}

async function give(page, unit) {
    if (unit.key) await page.keyboard.press(DomKeys[unit.key] || unit.key);
    else if (unit.text) await page.keyboard.type(unit.text);
    else await page.mouse.click(...(await pagePoint(page, ...unit.click)));
}

// ---- The tests ----

let chromium;

before(async () => {
    chromium = await startBrowser(site);
});

after(async () => {
    await chromium?.stop();
});

describe("the page plays as kovrel-replay", () => {
    let out;
    let replayStatus;

    before(() => {
        out = mkdtempSync(join(tmpdir(), "kovrel-web-"));
        replayStatus = runReplay(Game, out, scriptLine);
    });

    after(() => rmSync(out, { recursive: true, force: true }));

    test("one whole game, checkpoint by checkpoint", async () => {
        assert.equal(replayStatus, 0, "kovrel-replay ran the game to its end");
        const { page, errors } = await openPage(chromium.browser, `${chromium.url}?seed=${Seed}`);
        await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
        // The end of the load as the page marks it for its figures: once, at the title.
        const shown = await page.evaluate(() => performance.getEntriesByName("kovrel-shown").map((mark) => mark.detail));
        assert.deepEqual(shown, ["title"], "the page's mark of its first screen");
        await goOnUntil(page, "title");
        for (const [i, step] of Game.entries()) {
            await play(page, step, { units, give });
            if (step.await === undefined) break;
            compareCheckpoint(step, i, await snapshot(page), out);
            if (step.name === "main menu after arrow keys") await crispAtWholeScale(page);
        }
        await endPage(page);
        assert.deepEqual(errors, [], "errors on the page");
        await page.close();
    });
});

// After the first frame (the title), every change of the text screen reaches the canvas: the
// start-up lines, shown while the program waits half a second before the graphics start.
async function startUpTextShown(page) {
    await waitFor(page, () => kovrel.text().includes("C'est parti !"), undefined, "the start-up text");
    await waitFor(
        page,
        () => JSON.parse(kovrel.state()).video !== "text" || kovrel.frameDifference() === 0,
        undefined,
        "the start-up text on the canvas",
    );
    const video = await page.evaluate(() => JSON.parse(kovrel.state()).video);
    assert.equal(video, "text", "the graphics started before the start-up text was shown");
}

// Each screen pixel is a square of whole device pixels, of the canvas's own colour.
async function crispAtWholeScale(page) {
    const box = await page.$eval("#screen", (canvas) => canvas.getBoundingClientRect().toJSON());
    assert.equal(box.width, 2 * Width, "a 1400 x 1000 window shows the screen at twice its size");
    assert.equal(box.height, 2 * Height);
    const picture = readPng(await page.screenshot({ clip: box, type: "png" }));
    const canvas = Buffer.from(await page.evaluate(() => kovrel.canvas()), "base64");
    let wrong = 0;
    for (let y = 0; y < picture.height; ++y)
        for (let x = 0; x < picture.width; ++x) {
            const from = ((y >> 1) * Width + (x >> 1)) * 4;
            const at = (y * picture.width + x) * 3;
            for (let c = 0; c < 3; ++c) if (picture.rgb[at + c] !== canvas[from + c]) ++wrong;
        }
    assert.equal(wrong, 0, "screenshot pixels that are not their screen pixel's colour");
}

async function endPage(page) {
    await waitFor(page, () => kovrel.exitCode() !== null, undefined, "the end of the program");
    assert.equal(await page.evaluate(() => kovrel.exitCode()), 0, "the exit code, as the replay's");
    const shown = await page.$eval("#ended", (box) => ({ hidden: box.hidden, text: box.innerText }));
    assert.equal(shown.hidden, false, "the end page shows");
    assert.match(shown.text, /Kovrel est terminé\.\s+Recommencer/);
    assert.equal(await page.evaluate(() => kovrel.frameDifference()), 0, "the last screen on the canvas");
    await Promise.all([page.waitForNavigation(), page.click("#restart")]);
    await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title", {
        timeout: Timeout,
    });
}

// ---- The keyboard, and the page when it is not seen ----

// What the window gives the BIOS for each key the game has a code for (Enter and Esc leave the box).
const BiosCodes = {
    Backspace: "8", Tab: "9", ArrowUp: "0:72", ArrowDown: "0:80", ArrowLeft: "0:75", ArrowRight: "0:77",
    PageUp: "0:73", PageDown: "0:81", Home: "0:71", End: "0:79", Insert: "0:82", Delete: "0:83",
    F1: "0:59", F2: "0:60", F3: "0:61", F4: "0:62", F5: "0:63", F6: "0:64", F7: "0:65", F8: "0:66",
    F9: "0:67", F10: "0:68",
};

// From the title to the input box of the first player's name, standing at its wait point.
async function openNameBox(page) {
    await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
    await goOnUntil(page, "title");
    for (const step of [
        { input: keys("x"), await: "menu:Menu principal" },
        { input: [click(190, 204)], await: "list:" },
        { input: keys("Enter"), await: "input:" },
    ])
        await play(page, step, { units, give });
}

// The DOS keys the page put in the BIOS buffer for what one press or text gave.
async function biosKeysOf(page, given) {
    await page.evaluate(() => kovrel.keyLog());
    await given();
    await goOnUntil(page, "input:");
    return page.evaluate(() => kovrel.keyLog());
}

describe("the keyboard", () => {
    test("each key gives the BIOS what it gives in the window, and the browser does nothing with it", async () => {
        const { page, errors } = await openPage(chromium.browser, chromium.url);
        await openNameBox(page);
        await page.evaluate(() => {
            window.keptFromBrowser = [];
            window.addEventListener("keydown", (e) => keptFromBrowser.push([e.key, e.defaultPrevented]));
        });
        for (const [name, code] of Object.entries(BiosCodes))
            assert.equal(await biosKeysOf(page, () => page.keyboard.press(name)), code, name);
        const kept = await page.evaluate(() => keptFromBrowser);
        assert.deepEqual(kept.filter(([, prevented]) => !prevented), [], "keys the browser acted on too");
        assert.equal(await page.evaluate(() => document.activeElement.id), "keys", "Tab left the keyboard's field");
        assert.equal(await page.evaluate(() => window.scrollY + document.scrollingElement.scrollTop), 0, "the page scrolled");

        // Text: once, in code page 437, from a key, from text alone (no key press, as a phone or an
        // input method gives it) and from a dead key's composition.
        assert.equal(await biosKeysOf(page, () => page.keyboard.press("a")), "97", "a");
        assert.equal(await biosKeysOf(page, () => page.keyboard.press("Space")), "32", "Space");
        assert.equal(await biosKeysOf(page, () => page.keyboard.sendCharacter("é")), "130", "é as text");
        const cdp = await page.createCDPSession();
        const composed = await biosKeysOf(page, async () => {
            await cdp.send("Input.imeSetComposition", { text: "^", selectionStart: 1, selectionEnd: 1 });
            await cdp.send("Input.insertText", { text: "ê" });
        });
        assert.equal(composed, "136", "ê composed with a dead key");
        // Alt+Enter and the button switch to full screen and back, and type nothing.
        const fullScreen = (on) =>
            page.waitForFunction((o) => (document.fullscreenElement !== null) === o, { timeout: Timeout }, on);
        const altEnter = async () => {
            await page.keyboard.down("Alt");
            await page.keyboard.press("Enter");
            await page.keyboard.up("Alt");
        };
        assert.equal(await biosKeysOf(page, altEnter), "", "Alt+Enter typed");
        await fullScreen(true);
        await altEnter();
        await fullScreen(false);
        await page.click("#fullscreen");
        await fullScreen(true);
        assert.equal(await biosKeysOf(page, altEnter), "", "Alt+Enter typed");
        await fullScreen(false);
        assert.equal(
            JSON.parse(await page.evaluate(() => kovrel.state())).wait,
            "input:Nouveau nom pour Joueur 1",
            "the box took the keys and stayed open",
        );
        assert.deepEqual(errors, []);
        await page.close();
    });

    // The program gets no pause here: each key is pressed as soon as the page shows the wait point.
    test("a key typed the moment a wait point comes is taken", async () => {
        const { page, errors } = await openPage(chromium.browser, chromium.url);
        const moments = [
            ["title", "x", "menu:Menu principal"],
            ["menu:Menu principal", "Escape", "message:Quitter"],
            ["message:Quitter", "Enter", "menu:Menu principal"],
        ];
        for (const [label, keyName, next] of moments) {
            await page.waitForFunction((l) => kovrel.label().startsWith(l), { polling: 1, timeout: Timeout }, label);
            const passes = await page.evaluate(() => kovrel.passes());
            await page.keyboard.press(keyName);
            await waitFor(
                page,
                ([l, p]) => kovrel.label().startsWith(l) && kovrel.passes() > p,
                [next, passes],
                `${next} after ${keyName} at ${label}`,
            );
        }
        assert.deepEqual(errors, []);
        await page.close();
    });
});

describe("the speaker", () => {
    const Rate = 44100;

    async function sound(page, changes, seconds) {
        const bytes = Buffer.from(await page.evaluate((c, s) => kovrel.speakerSound(c, s), changes, seconds), "base64");
        return new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
    }

    // The first and last audible samples, in seconds, and the loudest.
    function heard(samples) {
        let first = -1, last = -1, peak = 0;
        samples.forEach((s, i) => {
            if (Math.abs(s) < 1e-4) return;
            if (first < 0) first = i;
            last = i;
            peak = Math.max(peak, Math.abs(s));
        });
        return { from: first / Rate, to: last / Rate, peak };
    }

    function hertz(samples, from, to) {
        let crossings = 0;
        for (let i = Math.round(from * Rate) + 1; i < Math.round(to * Rate); ++i)
            if (samples[i - 1] < 0 !== samples[i] < 0) ++crossings;
        return crossings / 2 / (to - from);
    }

    test("follows Sound and NoSound, and a beep lasts the window's shortest tone", async () => {
        const { page, errors } = await openPage(chromium.browser, chromium.url);
        const { shortest, fade, volume } = await page.evaluate(() => kovrel.speaker());
        assert.equal(shortest, 0.012, "the window's shortest tone, from the program");

        // A tank's move: Sound, 2 ms, NoSound.
        const beep = heard(await sound(page, [[0.1, 700], [0.102, 0]], 0.3));
        assert.ok(Math.abs(beep.from - 0.1) < 0.001, `the beep starts at ${beep.from} s`);
        assert.ok(Math.abs(beep.to - (0.1 + shortest + fade)) < 0.001, `the beep ends at ${beep.to} s`);
        assert.ok(beep.peak > 0.5 * volume && beep.peak < 1.5 * volume, `the beep's level ${beep.peak}`);

        // A tone that changes pitch without a NoSound between, then stops.
        const samples = await sound(page, [[0.05, 440], [0.25, 880], [0.45, 0]], 0.6);
        assert.ok(Math.abs(hertz(samples, 0.06, 0.24) - 440) < 10, "the first pitch");
        assert.ok(Math.abs(hertz(samples, 0.26, 0.44) - 880) < 10, "the second pitch");
        assert.ok(heard(samples).to < 0.45 + 2 * fade, "silent after NoSound");
        assert.deepEqual(errors, []);
        await page.close();
    });
});

describe("the tests' hooks", () => {
    test("are there only on a page loaded for a test", async () => {
        for (const [url, hooks] of [[chromium.url, false], [forTest(chromium.url), true]]) {
            const page = await chromium.browser.newPage();
            await page.goto(url);
            await page.waitForFunction(() => document.getElementById("loading").hidden, { timeout: Timeout });
            assert.equal(await page.evaluate(() => "kovrel" in window), hooks, url);
            await page.close();
        }
    });
});

// The page instantiates the compiled program at once, so that it runs from its set-up to its first
// frame in one go; a browser that refuses that on its main thread still gets the game.
describe("the program's start", () => {
    test("goes on where the browser will not instantiate it at once", async () => {
        const context = await chromium.browser.createBrowserContext();
        const page = await context.newPage();
        const errors = [];
        page.on("pageerror", (error) => errors.push(error.message));
        await page.evaluateOnNewDocument(() => {
            WebAssembly.Instance = function () {
                throw new RangeError("WebAssembly.Instance is disallowed on the main thread");
            };
        });
        await page.goto(forTest(chromium.url));
        await waitFor(page, () => window.kovrel && kovrel.ready() && kovrel.label() === "title" && kovrel.presented(), undefined, "the title");
        assert.deepEqual(errors, []);
        await context.close();
    });
});

describe("the seed in the address", () => {
    test("one that is not a 32-bit number is said on the console, and the game plays", async () => {
        const cases = [
            ["abc", '?seed="abc" n\'est pas un nombre de 0 à 4294967295'],
            ["4294967296", '?seed="4294967296" n\'est pas un nombre'],
            ["", '?seed="" n\'est pas un nombre'],
            ["4294967295", null],
            ["0", null],
        ];
        for (const [seed, says] of cases) {
            const page = await chromium.browser.newPage();
            const lines = [];
            page.on("console", (message) => lines.push(message.text()));
            await page.goto(forTest(`${chromium.url}?seed=${encodeURIComponent(seed)}`));
            await page.waitForFunction(() => window.kovrel && kovrel.ready(), { timeout: Timeout });
            await waitFor(page, () => kovrel.label() === "title", undefined, `the title with ?seed=${seed}`);
            const said = lines.filter((line) => line.includes("?seed="));
            if (says === null) assert.deepEqual(said, [], seed);
            else assert.ok(said.length === 1 && said[0].includes(says), `${seed}: ${JSON.stringify(lines)}`);
            await page.close();
        }
    });
});

describe("a hidden tab", () => {
    test("stops the game, its clock and its sound until it is seen again", async () => {
        const { page, errors } = await openPage(chromium.browser, chromium.url);
        await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
        await page.keyboard.press("x"); // the first gesture starts the sound
        await waitFor(page, () => kovrel.label().startsWith("menu:"), undefined, "the main menu");
        const seen = () => page.evaluate(() => ({ clock: kovrel.clock(), passes: kovrel.passes(), audio: kovrel.audioState() }));
        assert.equal((await seen()).audio, "running");

        const other = await page.browserContext().newPage();
        await other.bringToFront();
        await page.waitForFunction(() => document.hidden, { timeout: Timeout });
        const hidden = await seen();
        await new Promise((resolve) => setTimeout(resolve, 300));
        const later = await seen();
        assert.deepEqual(later, { ...hidden, audio: "suspended" }, "while hidden");

        await page.bringToFront();
        // At the main menu the game stands still until something comes: a key it takes.
        await page.keyboard.press("ArrowDown");
        await waitFor(page, (p) => kovrel.passes() > p, hidden.passes, "the game going on");
        const back = await seen();
        assert.equal(back.audio, "running");
        assert.ok(back.clock >= hidden.clock);
        await other.close();
        assert.deepEqual(errors, []);
        await page.close();
    });
});
