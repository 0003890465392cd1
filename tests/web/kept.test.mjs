// What the browser keeps of the page between visits: the settings of the last game, read back at the
// next start (unless ?fresh), a line it cannot read set aside; and the page itself, installable and
// kept by its service worker, so that it plays with its server gone, until a new build replaces it.
//   KOVREL_SITE: the web folder (build/web/site).
import assert from "node:assert/strict";
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { after, before, describe, test } from "node:test";
import { gzipSync } from "node:zlib";
import { serve } from "../../web/serve.mjs";
import { forTest, startBrowser } from "./browser.mjs";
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
    await page.goto(forTest(`${chromium.url}${query}`));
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
        await page.close();
    });
});

// ---- The page kept for offline play ----

// Stops a server at once, the browser's open connections with it.
async function stop(server) {
    server.closeAllConnections();
    await new Promise((done) => server.close(done));
}

// The page's service worker controls it and has kept every file it names; its cache's name.
async function keptWhole(page) {
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 20000 });
    return page.evaluate(async () => {
        const names = await caches.keys();
        const kept = await (await caches.open(names[0])).keys();
        return { names, files: kept.map((request) => new URL(request.url).pathname).sort() };
    });
}

// The page loaded again, played from the title to the main menu.
async function playsAgain(page, url) {
    await page.goto(forTest(url));
    await page.waitForFunction(() => window.kovrel && kovrel.ready() && kovrel.label() === "title", { timeout: 20000 });
    await page.keyboard.press("x");
    await waitFor(page, () => kovrel.label() === "menu:Menu principal", undefined, "the main menu");
}

describe("the page kept by the browser", () => {
    let folder;

    before(() => {
        folder = mkdtempSync(join(tmpdir(), "kovrel-site-"));
        cpSync(site, folder, { recursive: true });
    });

    after(() => rmSync(folder, { recursive: true, force: true }));

    test("can be installed, plays with its server stopped, and a new build replaces it", async () => {
        let server = await serve(folder);
        const port = server.address().port;
        const url = `http://127.0.0.1:${port}/`;
        // The browser's own profile (a context of its own would be private, where nothing installs); the
        // page's address is its own, and so are its storage and worker.
        const page = await chromium.browser.newPage();
        const errors = [];
        page.on("pageerror", (error) => errors.push(error.message));
        await page.goto(url);
        const cdp = await page.createCDPSession();
        assert.deepEqual((await cdp.send("Page.getInstallabilityErrors")).installabilityErrors, [], "installable");
        const first = await keptWhole(page);
        const named = JSON.parse(/const Files = (\[.*\]);/.exec(readFileSync(join(folder, "service-worker.js"), "utf8"))[1]);
        assert.deepEqual(first.files, named.map((file) => `/${file.replace("./", "")}`).sort(), "the files kept");

        await stop(server);
        await playsAgain(page, `${url}?seed=3`);

        // A new build: another page style, hence another worker. The open page goes on with what it
        // loaded; once the new worker has taken over, the next visit has the new files and the old
        // ones are gone.
        server = await serve(folder, port);
        const nextStyle = `${readFileSync(join(folder, "page.css"), "utf8")}\n/* next build */\n`;
        writeFileSync(join(folder, "page.css"), nextStyle);
        writeFileSync(join(folder, "page.css.gz"), gzipSync(nextStyle)); // as the build writes it beside
        const worker = join(folder, "service-worker.js");
        writeFileSync(worker, readFileSync(worker, "utf8").replace(/const Build = "\w+"/, 'const Build = "next"'));
        await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
        await page.waitForFunction(async () => (await caches.keys()).join() === "kovrel-next", { timeout: 20000 });
        await stop(server);
        await playsAgain(page, url);
        const style = await page.evaluate(() => fetch("page.css").then((r) => r.text()));
        assert.ok(style.endsWith("/* next build */\n"), "the new build's files");
        assert.deepEqual(errors, []);
        await page.close();
    });
});
