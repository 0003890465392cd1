// Playing the page in step with kovrel-replay: the replay's script from the same inputs, the page
// stepped from one wait point to the next as the script's awaits step the replay, and everything
// compared at each checkpoint (records, wait label, text screen, video memory, canvas).
//   KOVREL_GAME_DIR: the desktop game folder, with kovrel-replay and the data.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { forTest } from "./browser.mjs";
import { readPng } from "./png.mjs";

export const Seed = 1;
export const Width = 640;
export const Height = 480;
export const Timeout = 20000;
const Desktop = { width: 1400, height: 1000 };
const gameDir = resolve(process.env.KOVREL_GAME_DIR || "build/test/game");

// ---- The replay ----

function replayScript(steps, scriptLine) {
    const lines = [];
    steps.forEach((step, i) => {
        lines.push(...step.input.map(scriptLine));
        if (step.await !== undefined)
            lines.push(`await ${step.await}`, `state ${i}.json`, `dump ${i}.bin`, `text ${i}.txt`, `shot ${i}.png`);
    });
    return `${lines.join("\n")}\n`;
}

// Runs the game under kovrel-replay, each input given as scriptLine(input) writes it, and the
// checkpoints into out, in the language given; returns its exit status.
export function runReplay(steps, out, scriptLine, language = "fr") {
    writeFileSync(join(out, "game.txt"), replayScript(steps, scriptLine));
    const replay = join(gameDir, "kovrel-replay");
    const options = ["--seed", String(Seed), "--lang", language, "--dir", gameDir, "--out", out, join(out, "game.txt")];
    try {
        execFileSync(replay, options, { stdio: ["ignore", "ignore", "pipe"] });
        return 0;
    } catch (error) {
        if (typeof error.status !== "number") throw error;
        return error.status;
    }
}

// ---- Driving the page ----

export async function waitFor(page, condition, argument, what) {
    try {
        await page.waitForFunction(condition, { polling: 2, timeout: Timeout }, argument);
    } catch (error) {
        const label = await page.evaluate(() => kovrel.label()).catch(() => "?");
        throw new Error(`${what} did not come (the page stands at "${label}"): ${error.message}`);
    }
}

// The canvas position of a screen pixel's centre, in page coordinates.
export async function pagePoint(page, x, y) {
    const box = await page.$eval("#screen", (canvas) => canvas.getBoundingClientRect().toJSON());
    return [box.left + ((x + 0.5) * box.width) / Width, box.top + ((y + 0.5) * box.height) / Height];
}

// The program goes on to the first wait point starting with prefix once its input is taken, as an
// await of the replay's script; or to its end.
export async function goOnUntil(page, prefix) {
    await page.evaluate((p) => kovrel.goOnUntil(p), prefix);
    await waitFor(page, () => kovrel.held() || kovrel.exitCode() !== null, undefined, `the wait point ${prefix}`);
}

// A step of the game: each key, character or click is given while the program stands at a wait
// point, and taken once it goes on; it stands again at the next wait point, the step's own after
// the last. meanwhile(page) runs while the program goes on with the last. units(input) splits an input
// into what a person gives at once, give(page, unit) gives it.
export async function play(page, step, { units, give }) {
    const all = step.input.flatMap(units);
    for (const [k, unit] of all.entries()) {
        await give(page, unit);
        const last = k === all.length - 1;
        const going = goOnUntil(page, last ? (step.await ?? "") : "");
        if (last && step.meanwhile) await step.meanwhile(page);
        await going;
    }
    if (step.await !== undefined)
        await waitFor(page, () => kovrel.presented(), undefined, `the picture of ${step.await}`);
}

// Everything compared at a checkpoint, taken at one moment while the program sleeps.
export async function snapshot(page) {
    return page.evaluate(() => ({
        label: kovrel.label(),
        state: kovrel.state(),
        text: kovrel.text(),
        dump: kovrel.dump(),
        canvas: kovrel.canvas(),
        pointer: kovrel.pointer(),
    }));
}

// A page of its own (its own storage and service workers), at the size given (a viewport, or the
// full emulation of a device), loaded up to the program's start.
export async function openPage(browser, url, size = { viewport: Desktop }) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.emulate({ userAgent: await browser.userAgent(), ...size });
    const errors = [];
    page.on("pageerror", (error) => errors.push(error.message));
    await page.goto(forTest(url));
    await page.waitForFunction(() => window.kovrel && kovrel.ready(), { timeout: Timeout });
    return { page, errors };
}

// ---- Comparing ----

// Paths where two JSON values differ, at most a few.
function differences(a, b, path = "", found = []) {
    if (found.length >= 5) return found;
    if (typeof a !== "object" || a === null || typeof b !== "object" || b === null) {
        if (a !== b) found.push(`${path}: page ${JSON.stringify(a)}, replay ${JSON.stringify(b)}`);
        return found;
    }
    for (const k of new Set([...Object.keys(a), ...Object.keys(b)])) differences(a[k], b[k], `${path}/${k}`, found);
    return found;
}

// Indexes where the page's video memory differs from the replay's. Where the caret may blink they
// must make one run of at most a caret's width on one row, black on one side and white on the other.
function dumpDifferences(page, replay, caret) {
    assert.equal(page.length, replay.length, "the video memory's size");
    const differing = [];
    for (let i = 0; i < page.length; ++i) if (page[i] !== replay[i]) differing.push(i);
    if (!caret || differing.length === 0) return { differing, allowed: false };
    const row = Math.floor(differing[0] / Width);
    const run = differing[differing.length - 1] - differing[0] + 1;
    const caretLike =
        differing.every((i) => Math.floor(i / Width) === row && [0, 15].includes(page[i]) && page[i] + replay[i] === 15) &&
        run === differing.length &&
        run <= 9;
    return { differing, allowed: caretLike };
}

// The replay's shot as the canvas shows it: centred in 640 x 480, doubled where it is smaller.
function composedShot(shot) {
    const scale = Math.max(1, Math.floor(Width / shot.width));
    const top = (Height - shot.height * scale) / 2;
    const left = (Width - shot.width * scale) / 2;
    const frame = new Uint8Array(Width * Height * 3);
    for (let y = 0; y < shot.height * scale; ++y)
        for (let x = 0; x < shot.width * scale; ++x) {
            const from = (Math.floor(y / scale) * shot.width + Math.floor(x / scale)) * 3;
            frame.set(shot.rgb.subarray(from, from + 3), ((top + y) * Width + left + x) * 3);
        }
    return frame;
}

// Pixels of the canvas that are not the replay's picture. Under the pointer only its black and white
// may stand in; skip: screen pixels where the caret may differ.
function canvasDifferences(canvasRgba, expectedRgb, pointer, skip) {
    const inPointer = (x, y) => pointer.visible && x >= pointer.x && x < pointer.x + 11 && y >= pointer.y && y < pointer.y + 19;
    const differing = [];
    for (let p = 0; p < Width * Height; ++p) {
        const [r, g, b] = canvasRgba.subarray(p * 4, p * 4 + 3);
        const [er, eg, eb] = expectedRgb.subarray(p * 3, p * 3 + 3);
        if ((r === er && g === eg && b === eb) || skip.has(p)) continue;
        const x = p % Width, y = Math.floor(p / Width);
        const pointerColour = r === g && g === b && (r === 0 || r === 255);
        if (inPointer(x, y) && pointerColour) continue;
        differing.push(`(${x}, ${y}) page #${[r, g, b].map((c) => c.toString(16).padStart(2, "0")).join("")}`);
    }
    return differing;
}

export function compareCheckpoint(step, i, shot, out) {
    const replayState = JSON.parse(readFileSync(join(out, `${i}.json`), "utf8"));
    const pageState = JSON.parse(shot.state);
    assert.deepEqual(differences(pageState, replayState), [], `${step.name}: the records`);
    assert.equal(pageState.wait, replayState.wait, `${step.name}: the wait label`);
    assert.equal(shot.text, readFileSync(join(out, `${i}.txt`), "utf8"), `${step.name}: the text screen`);

    const pageDump = Buffer.from(shot.dump, "base64");
    const { differing, allowed } = dumpDifferences(pageDump, readFileSync(join(out, `${i}.bin`)), step.caret);
    assert.ok(differing.length === 0 || allowed, `${step.name}: ${differing.length} bytes of video memory differ`);

    const skip = new Set(pageState.video === "graphics" ? differing : []);
    const expected = composedShot(readPng(readFileSync(join(out, `${i}.png`))));
    const wrong = canvasDifferences(Buffer.from(shot.canvas, "base64"), expected, shot.pointer, skip);
    assert.deepEqual(wrong.slice(0, 5), [], `${step.name}: ${wrong.length} pixels of the canvas differ`);
}
