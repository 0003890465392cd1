// The page on a touch screen, in headless chromium emulating a phone and a tablet, upright and on
// their side: the screen as large as fits and crisp, the page's own keys beside it, and a game from
// the title to its statistics with taps alone (a name composed with accents on the device's keyboard)
// equal to kovrel-replay's at every checkpoint. Then held keys, gestures that must not move the page,
// and the settings the browser keeps.
//   KOVREL_SITE: the web folder (build/web/site); KOVREL_GAME_DIR: the desktop game folder.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { startBrowser } from "./browser.mjs";
import {
    Height, Seed, Width, compareCheckpoint, goOnUntil, openPage, pagePoint, play, runReplay, snapshot, waitFor,
} from "./checkpoints.mjs";
import { readPng } from "./png.mjs";

const site = resolve(process.env.KOVREL_SITE || "build/web/site");

const touch = (width, height, ratio) => ({
    viewport: { width, height, deviceScaleFactor: ratio, isMobile: true, hasTouch: true, isLandscape: width > height },
});
const Devices = {
    "a phone upright": touch(390, 844, 3),
    "a phone on its side": touch(844, 390, 3),
    "a tablet upright": touch(820, 1180, 2),
    "a tablet on its side": touch(1180, 820, 2),
};
const Phone = Devices["a phone upright"];

// ---- The inputs: taps, the page's keys, the device's keyboard; and what the replay's script says ----

const tap = (x, y) => ({ tap: [x, y] }); // a click there
const tapForKey = () => ({ tapForKey: true }); // where the game reads keys alone: Entrée
const press = (key) => ({ press: key }); // one of the page's keys, by its key's DOM name
const deviceKey = (key) => ({ deviceKey: key }); // a key of the device's own keyboard
const compose = (...steps) => ({ compose: steps }); // the device's keyboard composing a word

const ScriptKeys = {
    ArrowUp: "Up", ArrowDown: "Down", ArrowLeft: "Left", ArrowRight: "Right", PageUp: "PgUp", PageDown: "PgDn",
    Escape: "Esc", Enter: "Enter", F1: "F1", Backspace: "Backspace", ";": ";", ":": ":",
};

function scriptLine(input) {
    if (input.tap) return `click ${input.tap[0]} ${input.tap[1]}`;
    if (input.tapForKey) return "key Enter";
    if (input.compose) return `keys ${input.compose[input.compose.length - 1]}`;
    return `key ${ScriptKeys[input.press || input.deviceKey]}`;
}

// A finger down and up at a point of the page, which may fall between two CSS pixels (puppeteer's own
// taps round it, and a screen smaller than 640 pixels has game pixels no whole CSS pixel reaches).
async function touchAt(page, [x, y]) {
    const cdp = await page.createCDPSession();
    await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
    await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
    await cdp.detach();
}

async function give(page, unit) {
    if (unit.tap) return touchAt(page, await pagePoint(page, ...unit.tap));
    if (unit.tapForKey) return touchAt(page, await pagePoint(page, Width / 2, Height / 2));
    if (unit.press) return tapKey(page, unit.press);
    if (unit.deviceKey) return page.keyboard.press(unit.deviceKey);
    // As a phone's keyboard does: the word grows in the field as it is composed, then is committed.
    const cdp = await page.createCDPSession();
    for (const text of unit.compose)
        await cdp.send("Input.imeSetComposition", { text, selectionStart: text.length, selectionEnd: text.length });
    await cdp.send("Input.insertText", { text: unit.compose[unit.compose.length - 1] });
    await cdp.detach();
}

const units = (input) => [input];

async function keyCentre(page, key) {
    const box = await page.$eval(`.pad button[data-key="${key}"]`, (b) => b.getBoundingClientRect().toJSON());
    return [box.left + box.width / 2, box.top + box.height / 2];
}

async function tapKey(page, key) {
    await touchAt(page, await keyCentre(page, key));
}

// ---- What the page shows ----

// The page's keys each place shows, by their keys' DOM names.
const Turn = ["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Enter", "PageUp", "PageDown", "Escape", "F1", ";", ":"];
const KeysShown = [
    ["title", ["Enter"]],
    ["menu:Menu principal", ["ArrowUp", "ArrowDown", "Enter", "Escape", "F1"]],
    ["menu:Options de d", ["ArrowUp", "ArrowDown", "Enter", "Escape", "F1"]],
    ["menu:", ["ArrowUp", "ArrowDown", "Enter"]],
    ["list:", ["ArrowUp", "ArrowDown", "Enter"]],
    ["message:", ["ArrowLeft", "ArrowRight", "Enter"]],
    ["input:", ["Enter", "Escape"]],
    ["turn:", Turn],
    ["place:", []],
    ["key:", ["Enter"]],
];

async function shownKeys(page) {
    return page.evaluate(() =>
        [...document.querySelectorAll(".pad button")]
            .filter((b) => getComputedStyle(b).visibility === "visible" && b.offsetParent !== null)
            .map((b) => b.dataset.key)
            .sort(),
    );
}

async function expectPlace(page, label, what) {
    const [, keys] = KeysShown.find(([prefix]) => label.startsWith(prefix));
    assert.deepEqual(await shownKeys(page), [...keys].sort(), `${what}: the page's keys at ${label}`);
    const shown = await page.evaluate(() => ({
        title: document.title,
        line: document.getElementById("keyline").textContent,
        enter: document.getElementById("enter").textContent,
    }));
    assert.ok(shown.title.startsWith("Kovrel — ") && shown.title.endsWith(shown.line), `${what}: the tab's title`);
    assert.ok(shown.line.length > 0, `${what}: the line under the screen`);
    assert.equal(shown.enter, label.startsWith("turn:") ? "Tir (Entrée)" : "Entrée", `${what}: the Entrée key`);
}

// The device's keyboard is open (the keyboard's field focused for text) or not.
async function deviceKeyboard(page) {
    return page.evaluate(() => document.activeElement.id === "keys" && document.activeElement.inputMode === "text");
}

// The canvas is the largest size that fits (or a whole number of device pixels a game pixel), within
// the screen's room, clear of every key shown, each key at least 44 pixels a side; nothing scrolls.
async function expectLayout(page, what) {
    const layout = await page.evaluate(() => {
        const rect = (e) => e.getBoundingClientRect().toJSON();
        return {
            canvas: rect(document.getElementById("screen")),
            box: rect(document.getElementById("screen-box")),
            line: rect(document.getElementById("keyline")),
            keys: [...document.querySelectorAll(".pad button")].map(rect),
            ratio: devicePixelRatio,
            scrolls: document.scrollingElement.scrollHeight > innerHeight || document.scrollingElement.scrollWidth > innerWidth,
        };
    });
    const { canvas, box, ratio } = layout;
    const room = { width: box.width, height: box.height - layout.line.height };
    const largest = Math.min(room.width / Width, room.height / Height);
    const scale = canvas.width / Width;
    const whole = Math.abs(scale * ratio - Math.round(scale * ratio)) < 0.01; // sizes go by 1/64 pixel
    assert.ok(Math.abs(canvas.width / canvas.height - 4 / 3) < 0.01, `${what}: the screen's shape`);
    assert.ok(scale <= largest + 0.01 && (whole ? scale >= 0.9 * largest - 1e-6 : scale >= largest - 0.01), `${what}: the screen's size ${canvas.width} in ${room.width} x ${room.height}`);
    const apart = (a, b) => a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
    for (const key of layout.keys) {
        assert.ok(apart(key, canvas), `${what}: a key over the screen`);
        assert.ok(key.width >= 44 && key.height >= 44, `${what}: a key of ${key.width} x ${key.height}`);
    }
    assert.equal(layout.scrolls, false, `${what}: the page scrolls`);
}

// Crisp at any scale: every pixel of the screen as shown has the colour of a game pixel.
async function expectCrisp(page, what) {
    const box = await page.$eval("#screen", (c) => c.getBoundingClientRect().toJSON());
    const picture = readPng(await page.screenshot({ clip: box, type: "png" }));
    const canvas = Buffer.from(await page.evaluate(() => kovrel.canvas()), "base64");
    const colours = new Set();
    for (let i = 0; i < canvas.length; i += 4) colours.add((canvas[i] << 16) | (canvas[i + 1] << 8) | canvas[i + 2]);
    colours.add(0x000000).add(0xffffff); // the pointer's
    let blended = 0;
    for (let i = 0; i < picture.rgb.length; i += 3)
        if (!colours.has((picture.rgb[i] << 16) | (picture.rgb[i + 1] << 8) | picture.rgb[i + 2])) ++blended;
    assert.equal(blended, 0, `${what}: screen pixels of a colour no game pixel has`);
}

// ---- The game ----

// The Ok and Non buttons of the name's input box and of "Contrôle du tank", by where the boxes stand.
const NameBoxOk = [233, 263];
const KindBoxNo = [423, 263];

const TouchGame = [
    { name: "title screen", input: [], await: "title" },
    { name: "a tap passes the title", input: [tapForKey()], await: "menu:Menu principal" },
    { name: "a tap on a menu line", input: [tap(190, 284)], await: "menu:Options" },
    { name: "a tap on an option", input: [tap(150, 155)], await: "list:" },
    { name: "placing by hand, with the page's keys", input: [press("ArrowDown"), press("Enter")], await: "menu:Options" },
    { name: "a tap on Ok", input: [tap(76, 274)], await: "menu:Menu principal" },
    { name: "the names", input: [tap(190, 204)], await: "list:" },
    { name: "an input box", input: [press("Enter")], await: "input:", caret: true },
    { name: "a tap in it opens the device's keyboard", input: [tap(320, 244)], await: "input:", caret: true, keyboard: true },
    { name: "the old name erased", input: Array(8).fill(deviceKey("Backspace")), await: "input:", caret: true, keyboard: true },
    {
        name: "a name composed with accents",
        input: [compose("H", "Hé", "Hél", "Hélè", "Hélèn", "Hélènr", "Hélène")],
        await: "input:",
        caret: true,
        keyboard: true,
    },
    { name: "a tap on Ok", input: [tap(...NameBoxOk)], await: "message:Contr" },
    { name: "a tap on Non", input: [tap(...KindBoxNo)], await: "menu:Menu principal" },
    { name: "a new game", input: [tap(190, 164)], await: "place:1" },
    { name: "a tank placed by a tap", input: [tap(150, 300)], await: "place:2" },
    { name: "the other", input: [tap(470, 300)], await: "message:Emplacement" },
    { name: "the first turn", input: [press("Enter")], await: "turn:" },
    {
        name: "aimed with the page's keys",
        input: [...Array(3).fill(press("ArrowLeft")), ...Array(3).fill(press("ArrowUp"))],
        await: "turn:2",
    },
    { name: "fired with Tir", input: [press("Enter")], await: "turn:1" },
    { name: "the kamikaze with Arme −", input: [press("PageDown")], await: "turn:1" },
    { name: "… éliminé", input: [press("Enter")], await: "key:eliminated" },
    { name: "a tap goes on", input: [tapForKey()], await: "menu:1er tour" },
    { name: "the statistics", input: [press("ArrowUp"), press("Enter")], await: "key:statistics" },
    { name: "a tap leaves them", input: [tap(320, 240)], await: "menu:Menu principal" },
    { name: "Échap", input: [press("Escape")], await: "message:Quitter" },
    { name: "the end", input: [press("ArrowLeft"), press("Enter")] },
];

let chromium;

before(async () => {
    chromium = await startBrowser(site);
});

after(async () => {
    await chromium?.stop();
});

// The devices play at once, each on a page of its own: each waits on its own program most of the time.
describe("a touch screen plays the game as kovrel-replay", { concurrency: true }, () => {
    let out;
    let replayStatus;

    before(() => {
        out = mkdtempSync(join(tmpdir(), "kovrel-touch-"));
        replayStatus = runReplay(TouchGame, out, scriptLine);
    });

    after(() => rmSync(out, { recursive: true, force: true }));

    for (const [device, size] of Object.entries(Devices))
        test(`on ${device}, with taps alone, from the title to the statistics`, async () => {
            assert.equal(replayStatus, 0, "kovrel-replay ran the game");
            const { page, errors } = await openPage(chromium.browser, `${chromium.url}?seed=${Seed}`, size);
            await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
            await goOnUntil(page, "title");
            for (const [i, step] of TouchGame.entries()) {
                await play(page, step, { units, give });
                if (step.await === undefined) break;
                const shot = await snapshot(page);
                compareCheckpoint(step, i, shot, out);
                await expectPlace(page, shot.label, step.name);
                assert.equal(await deviceKeyboard(page), step.keyboard === true, `${step.name}: the device's keyboard`);
                if (i === 1) {
                    await expectLayout(page, device);
                    await expectCrisp(page, device);
                }
            }
            await waitFor(page, () => kovrel.exitCode() === 0, undefined, "the end of the program");
            assert.deepEqual(errors, [], "errors on the page");
            await page.browserContext().close();
        });
});

describe("the page's keys and the page on a phone", () => {
    test("a key held down repeats until it is let go", async () => {
        const { page, errors } = await openPage(chromium.browser, `${chromium.url}?seed=${Seed}`, Phone);
        await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
        await touchAt(page, await pagePoint(page, Width / 2, Height / 2));
        await waitFor(page, () => kovrel.label() === "menu:Menu principal", undefined, "the main menu");
        await page.evaluate(() => kovrel.keyLog());
        const [x, y] = await keyCentre(page, "ArrowDown");
        const cdp = await page.createCDPSession();
        await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y }] });
        await page.waitForFunction(() => (window.downs = (window.downs || "") + kovrel.keyLog()).split("0:80").length > 4, {
            polling: 10,
            timeout: 20000,
        });
        await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        await waitFor(page, () => kovrel.inputTaken(), undefined, "the keys taken");
        await page.evaluate(() => kovrel.keyLog());
        // Ten times the repeat's interval on the page's clock: a key still repeating would have come.
        const clock = await page.evaluate(() => kovrel.clock());
        await waitFor(page, (t) => kovrel.clock() > t + 330, clock, "the time of ten repeats");
        assert.equal(await page.evaluate(() => kovrel.keyLog()), "", "keys after the key was let go");
        assert.deepEqual(errors, []);
        await page.browserContext().close();
    });

    test("gestures neither scroll nor zoom the page, and nothing on it is selected", async () => {
        const { page, errors } = await openPage(chromium.browser, `${chromium.url}?seed=${Seed}`, Phone);
        await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
        const cdp = await page.createCDPSession();
        const touches = async (...paths) => {
            const at = (step) => paths.map(([x, y, dx, dy], id) => ({ x: x + step * dx, y: y + step * dy, id }));
            await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: at(0) });
            for (let step = 1; step <= 20; ++step)
                await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: at(step) });
            await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
        };
        // A drag and a two-finger pinch on the screen, on a key, and between them.
        for (const [x, y] of [await pagePoint(page, 320, 240), await keyCentre(page, "Enter"), [195, 600]]) {
            await touches([x, y, 3, -20]);
            await touches([x - 30, y, -5, 0], [x + 30, y, 5, 0]);
        }
        const moved = await page.evaluate(() => ({
            scroll: [scrollX, scrollY, document.scrollingElement.scrollTop],
            zoom: visualViewport.scale,
        }));
        assert.deepEqual(moved, { scroll: [0, 0, 0], zoom: 1 });
        const line = await page.$eval("#keyline", (l) => l.getBoundingClientRect().toJSON());
        await page.mouse.click(line.left + line.width / 2, line.top + line.height / 2, { clickCount: 3 });
        // The keyboard's hidden field keeps an invisible character selected, which is no text of the page.
        assert.equal(await page.evaluate(() => getSelection().toString().replaceAll("\u200b", "")), "", "text selected");
        assert.deepEqual(errors, []);
        await page.browserContext().close();
    });
});
