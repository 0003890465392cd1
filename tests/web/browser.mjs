// Debian's chromium, headless, with a profile of its own and nothing that reaches the network; the
// page served on a free port of 127.0.0.1. Both stop with stop().
import { accessSync, constants, mkdtempSync, rmSync } from "node:fs";
import { get } from "node:http";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import puppeteer from "puppeteer-core";
import { serve } from "../../web/serve.mjs";

// KOVREL_CHROMIUM, or chromium (chromium-browser on some systems) on PATH.
export function findChromium() {
    if (process.env.KOVREL_CHROMIUM) return process.env.KOVREL_CHROMIUM;
    for (const folder of (process.env.PATH || "").split(delimiter))
        for (const name of ["chromium", "chromium-browser"]) {
            try {
                accessSync(join(folder, name), constants.X_OK);
                return join(folder, name);
            } catch {}
        }
    throw new Error("no chromium on PATH (or set KOVREL_CHROMIUM)");
}

// The page's address as the tests load it: with ?test, which gives it the hooks they read (window.kovrel).
export function forTest(url) {
    const address = new URL(url);
    address.searchParams.set("test", "");
    return address.href;
}

// A chromium of its own, with a profile of its own, and the options given besides; stop() ends both.
export async function launchChromium(options = []) {
    const profile = mkdtempSync(join(tmpdir(), "kovrel-chromium-"));
    const args = [
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--mute-audio",
        // The browser speaks French: the page, like every test, plays the game in French unless a test
        // asks for another language.
        "--accept-lang=fr-FR,fr",
        `--user-data-dir=${profile}`,
    ];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    args.push(...options);
    const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
    return {
        browser,
        async stop() {
            await browser.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

export async function startBrowser(siteFolder) {
    const server = await serve(siteFolder);
    const chromium = await launchChromium();
    return {
        browser: chromium.browser,
        url: `http://127.0.0.1:${server.address().port}/`,
        async stop() {
            await chromium.stop();
            await new Promise((resolve) => server.close(resolve));
        },
    };
}

// The answer to a GET of path on 127.0.0.1:port with these headers, its body as it came (not decoded):
// { status, headers, body }.
export function fetchRaw(port, path, headers = {}) {
    return new Promise((resolve, reject) => {
        get({ host: "127.0.0.1", port, path, headers }, (response) => {
            const chunks = [];
            response.on("data", (chunk) => chunks.push(chunk));
            response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
        }).on("error", reject);
    });
}
