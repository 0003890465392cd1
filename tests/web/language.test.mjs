// The page in English, in headless chromium against kovrel-replay --lang en: asked for in the address
// (?lang=en) or by the browser's languages, it plays the English game and says its own texts in
// English; a language it has no catalogue for is French; its list of languages starts it again in the
// one chosen.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { forTest, startBrowser } from "./browser.mjs";
import { Seed, Timeout, compareCheckpoint, goOnUntil, openPage, pagePoint, play, runReplay, snapshot, waitFor } from "./checkpoints.mjs";

const site = resolve(process.env.KOVREL_SITE || "build/web/site");

const DomKeys = { Enter: "Enter", Esc: "Escape", Left: "ArrowLeft", PgDn: "PageDown", Space: "Space" };
const key = (name) => ({ key: name });
const click = (x, y) => ({ click: [x, y] });

// The title, the main menu, the starting options and a list of theirs, a turn, a kamikaze's
// elimination, the end of the round: each checkpoint in English.
const Game = [
    { name: "title screen", input: [], await: "title" },
    { name: "main menu", input: [key("Space")], await: "menu:Main menu" },
    { name: "starting options", input: [click(190, 284)], await: "menu:Starting options" },
    { name: "a list of values", input: [click(75, 213)], await: "list:Often shoots computers" },
    { name: "back to the options", input: [key("Enter")], await: "menu:Starting options" },
    { name: "back to the main menu", input: [click(76, 274)], await: "menu:Main menu" },
    { name: "the placement", input: [click(190, 164)], await: "message:Players' positions" },
    { name: "the first turn", input: [key("Enter")], await: "turn:" },
    { name: "the kamikaze chosen", input: [key("PgDn")], await: "turn:" },
    { name: "… eliminated", input: [key("Enter")], await: "key:eliminated" },
    { name: "the end of the round", input: [key("Space")], await: "menu:Round 1 over" },
];

const scriptLine = (input) => (input.key ? `key ${input.key}` : `click ${input.click[0]} ${input.click[1]}`);

async function give(page, unit) {
    if (unit.key) await page.keyboard.press(DomKeys[unit.key]);
    else await page.mouse.click(...(await pagePoint(page, ...unit.click)));
}

// What the page says of itself: its language, a button's caption, a label, the list of languages.
const ownTexts = (page) =>
    page.evaluate(() => ({
        lang: document.documentElement.lang,
        fullScreen: document.getElementById("fullscreen").textContent,
        keyboard: document.getElementById("keys").getAttribute("aria-label"),
        languages: [...document.getElementById("language").options].map((o) => [o.value, o.text, o.selected]),
    }));

let chromium;

before(async () => {
    chromium = await startBrowser(site);
});

after(async () => {
    await chromium?.stop();
});

describe("the page's language", () => {
    let out;
    let replayStatus;

    before(() => {
        out = mkdtempSync(join(tmpdir(), "kovrel-web-en-"));
        replayStatus = runReplay(Game, out, scriptLine, "en");
    });

    after(() => rmSync(out, { recursive: true, force: true }));

    test("?lang=en plays the English game as kovrel-replay --lang en does", async () => {
        // The game goes on after the last checkpoint: the replay stops it there (status 3).
        assert.equal(replayStatus, 3, "kovrel-replay ran the game to the last checkpoint");
        const { page, errors } = await openPage(chromium.browser, `${chromium.url}?seed=${Seed}&lang=en`);
        assert.deepEqual(await ownTexts(page), {
            lang: "en",
            fullScreen: "Full screen",
            keyboard: "Keyboard",
            languages: [["fr", "Français", false], ["en", "English", true]],
        });
        await waitFor(page, () => kovrel.label() === "title", undefined, "the title");
        await goOnUntil(page, "title");
        for (const [i, step] of Game.entries()) {
            await play(page, step, { units: (input) => [input], give });
            compareCheckpoint(step, i, await snapshot(page), out);
        }
        assert.equal(await page.evaluate(() => document.getElementById("keyline").textContent),
            "Round 1 over: ↑ ↓ choose, Enter confirm");
        assert.deepEqual(errors, [], "errors on the page");
        await page.close();
    });

    // What the browser asks for, and what the page plays.
    const cases = [
        { name: "an English browser", address: "", browser: ["en-GB", "en"], lang: "en", title: "Artillery for 2 to 8 players" },
        { name: "a German one, then English", address: "", browser: ["de-DE", "en-US"], lang: "en", title: "Artillery" },
        { name: "a German one alone", address: "", browser: ["de-DE", "de"], lang: "fr", title: "Artillerie de 2 à 8" },
        { name: "?lang=fr on an English one", address: "?lang=fr", browser: ["en-GB"], lang: "fr", title: "Artillerie" },
        {
            name: "?lang=de, which the page has not",
            address: "?lang=de",
            browser: ["en-GB"],
            lang: "fr",
            title: "Artillerie",
            says: "Kovrel : ?lang=\"de\" : la page n'a pas cette langue (elle a fr, en) ; elle est en français.",
        },
        // The address names a language as a browser does, with its region or in capitals.
        { name: "?lang=en-US", address: "?lang=en-US", browser: ["de-DE"], lang: "en", title: "Artillery" },
        { name: "?lang=EN", address: "?lang=EN", browser: ["fr-FR"], lang: "en", title: "Artillery" },
    ];
    for (const c of cases)
        test(`${c.name}: the page plays in ${c.lang}`, async () => {
            const context = await chromium.browser.createBrowserContext();
            const page = await context.newPage();
            const said = [];
            page.on("console", (message) => message.type() === "error" && said.push(message.text()));
            await page.evaluateOnNewDocument((languages) => {
                Object.defineProperty(navigator, "languages", { get: () => languages });
            }, c.browser);
            await page.goto(forTest(`${chromium.url}${c.address}`));
            await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title", {
                timeout: Timeout,
            });
            assert.equal((await ownTexts(page)).lang, c.lang);
            assert.ok((await page.evaluate(() => kovrel.text())).includes(c.title), "the title screen's language");
            assert.deepEqual(said, c.says ? [c.says] : [], "what the console says");
            await context.close();
        });

    // Each of the page's keys on a touch screen, upright and on its side, from a small phone to a tablet:
    // its caption on one line within the key, in English as in French.
    const touch = (width, height) => ({
        viewport: { width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: width > height },
    });
    for (const language of ["fr", "en"])
        test(`in ${language}, each key of a touch screen says its name on one line`, async () => {
            for (const [width, height] of [[360, 640], [390, 844], [844, 390], [820, 1180], [1180, 820]]) {
                const { page } = await openPage(chromium.browser, `${chromium.url}?lang=${language}`, touch(width, height));
                const captions = await page.evaluate(() =>
                    [...document.querySelectorAll(".pad button")].map((button) => {
                        const range = document.createRange();
                        range.selectNodeContents(button.firstChild);
                        const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
                        const text = range.getBoundingClientRect();
                        const key = button.getBoundingClientRect();
                        return { caption: button.firstChild.textContent, lines: lines.size, fits: text.width <= key.width };
                    }),
                );
                for (const c of captions)
                    assert.deepEqual([c.caption, c.lines, c.fits], [c.caption, 1, true], `${width} x ${height}`);
                await page.close();
            }
        });

    test("the list of languages starts the page again in the one chosen", async () => {
        const { page } = await openPage(chromium.browser, `${chromium.url}?seed=${Seed}&lang=en`);
        await Promise.all([page.waitForNavigation(), page.select("#language", "fr")]);
        await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title", {
            timeout: Timeout,
        });
        const search = new URL(page.url()).searchParams;
        assert.deepEqual([search.get("seed"), search.get("lang")], [String(Seed), "fr"]);
        assert.equal((await ownTexts(page)).fullScreen, "Plein écran");
        await page.close();
    });
});
