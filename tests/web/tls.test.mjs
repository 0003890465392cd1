// The page through a TLS proxy, as on the public internet: nginx (tests/net/tls_proxy.sh, with a
// certificate of its own that the browser is told to take) in front of a kovrel-relay serving the web
// folder, each on a free port of 127.0.0.1. The page loaded from https:// opens its room over wss://
// through the proxy.
//   KOVREL_SITE: the web folder; KOVREL_GAME_DIR: the desktop game folder, with kovrel-relay.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { forTest, launchChromium } from "./browser.mjs";
import { Timeout, waitFor } from "./checkpoints.mjs";

const site = resolve(process.env.KOVREL_SITE || "build/web/site");
const gameDir = resolve(process.env.KOVREL_GAME_DIR || "build/test/game");
const proxyScript = join(dirname(fileURLToPath(import.meta.url)), "../net/tls_proxy.sh");

// A program that says on a line where it listens: the process, the lines it wrote, and the port.
async function listening(program, options, said) {
    const child = spawn(program, options, { stdio: ["ignore", "pipe", "pipe"] });
    const lines = [];
    const ended = new Promise((resolve) => child.once("exit", resolve));
    const port = await new Promise((resolve, reject) => {
        for (const stream of [child.stdout, child.stderr])
            createInterface({ input: stream }).on("line", (line) => {
                lines.push(line);
                const found = said.exec(line);
                if (found) resolve(Number(found[1]));
            });
        ended.then((status) => reject(new Error(`${program} ended (${status}): ${lines.join("\n")}`)));
    });
    return {
        lines,
        port,
        async stop() {
            child.kill("SIGTERM");
            await ended;
        },
    };
}

test("a page loaded from https:// plays its room over wss:// through the proxy", async () => {
    const folder = mkdtempSync(join(tmpdir(), "kovrel-tls-"));
    const stops = [];
    try {
        const relay = await listening(
            join(gameDir, "kovrel-relay"),
            ["--port", "0", "--address", "127.0.0.1", "--site", site, "--recordings", folder, "--dir", gameDir],
            /listening on 127\.0\.0\.1:(\d+)$/,
        );
        stops.push(relay.stop);
        const proxy = await listening(proxyScript, [join(folder, "proxy"), `127.0.0.1:${relay.port}`], /^proxy on 127\.0\.0\.1:(\d+)$/);
        stops.push(proxy.stop);
        const chromium = await launchChromium(["--ignore-certificate-errors"]);
        stops.push(chromium.stop);

        const page = await chromium.browser.newPage();
        const sockets = [];
        const devtools = await page.createCDPSession();
        await devtools.send("Network.enable");
        devtools.on("Network.webSocketCreated", (created) => sockets.push(created.url));
        await page.goto(forTest(`https://127.0.0.1:${proxy.port}/`));
        await waitFor(page, () => window.kovrel && kovrel.ready(), undefined, "the program");
        await page.click("#network");
        await page.waitForSelector("#network-box[open]", { timeout: Timeout });
        await page.$eval("#network-name", (field) => (field.value = ""));
        await page.type("#network-name", "Chloé");
        await Promise.all([page.waitForNavigation(), page.click("#network-open")]);
        await page.waitForSelector("#invite:not([hidden])", { timeout: Timeout });

        const code = new URL(page.url()).searchParams.get("salle");
        assert.match(code ?? "", /^[2-9A-HJKMNP-Z]{10}$/);
        assert.ok(sockets.some((url) => url.startsWith(`wss://127.0.0.1:${proxy.port}/`)), sockets.join(", "));
        assert.ok(relay.lines.some((line) => line.includes(`room ${code} opened by`)), relay.lines.join("\n"));
    } finally {
        for (const stop of stops.reverse()) await stop();
        rmSync(folder, { recursive: true, force: true });
    }
});
