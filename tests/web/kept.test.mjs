// What the browser keeps of the page between visits: the settings of the last game, read back at the
// next start (unless ?fresh), a line it cannot read set aside.
//   KOVREL_SITE: the web folder (build/web/site).
import assert from "node:assert/strict";
import { resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { startBrowser } from "./browser.mjs";
import { openPage, waitFor } from "./checkpoints.mjs";

const site = resolve(process.env.KOVREL_SITE || "build/web/site");
const SettingsKey = "kovrel.settings";

let chromium;

before(async () => {
    chromium = await startBrowser(site);
});

after(async () => {
    await chromium?.stop();
});

// The page loaded again in the same browser (the same storage), standing at the main menu.
async function reload(page, query = "") {
    await page.goto(`${chromium.url}${query}`);
    await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title", { timeout: 20000 });
    await page.keyboard.press("x");
    await waitFor(page, () => kovrel.label() === "menu:Menu principal", undefined, "the main menu");
    return page.evaluate(() => JSON.parse(kovrel.state()).players.slice(0, 2).map((p) => [p.name, p.human]));
}

const stored = (page) => page.evaluate((key) => [localStorage.getItem(key), localStorage.getItem(`${key}.broken`)], SettingsKey);

describe("the settings of the last game", () => {
    test("are kept in the browser as they change, and the next visit starts with them", async () => {
        const { page, errors } = await openPage(chromium.browser, chromium.url);
        assert.deepEqual(await reload(page), [["Joueur 1", 1], ["Joueur 2", 1]]);
        assert.deepEqual(await stored(page), [null, null], "kept before anything changed");

        // The first player renamed and handed to the computer.
        for (const key of ["ArrowDown", "ArrowDown", "Enter"]) await page.keyboard.press(key);
        await waitFor(page, () => kovrel.label().startsWith("list:"), undefined, "the names");
        await page.keyboard.press("Enter");
        await waitFor(page, () => kovrel.label().startsWith("input:"), undefined, "the input box");
        for (let i = 0; i < 8; ++i) await page.keyboard.press("Backspace");
        await page.keyboard.type("Zoé");
        await page.keyboard.press("Enter");
        await waitFor(page, () => kovrel.label().startsWith("message:"), undefined, "the kind's box");
        await page.keyboard.press("ArrowLeft");
        await page.keyboard.press("Enter");
        await waitFor(page, (k) => (localStorage.getItem(k) || "").includes("humans=01111111 names=Zoé,"), SettingsKey, "the settings kept");
        assert.match((await stored(page))[0], /^players=2 .* humans=01111111 names=Zoé,Joueur%202,/);

        assert.deepEqual(await reload(page), [["Zoé", 0], ["Joueur 2", 1]], "the next visit");
        assert.deepEqual(await reload(page, "?fresh"), [["Joueur 1", 1], ["Joueur 2", 1]], "?fresh");
        assert.match((await stored(page))[0], /names=Zoé,/, "?fresh keeps what was kept");
        assert.deepEqual(errors, []);
        await page.browserContext().close();
    });

    test("that cannot be read are set aside, with a line on the console", async () => {
        const { page, errors } = await openPage(chromium.browser, chromium.url);
        await page.evaluate((key) => localStorage.setItem(key, "players=12"), SettingsKey);
        const said = [];
        page.on("console", (message) => message.type() === "error" && said.push(message.text()));
        assert.deepEqual(await reload(page), [["Joueur 1", 1], ["Joueur 2", 1]]);
        assert.deepEqual(await stored(page), [null, "players=12"]);
        assert.equal(said.filter((line) => line.includes("mis de côté")).length, 1, said.join("\n"));
        assert.deepEqual(errors, []);
        await page.browserContext().close();
    });
});
