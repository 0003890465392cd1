// The page server (web/serve.mjs, which the page tests use too): a malformed request gets 400 and the
// server goes on serving; nothing outside its folder is served.
//   node --test tests/web/serve.test.mjs
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { gunzipSync, gzipSync } from "node:zlib";
import { after, before, test } from "node:test";
import { acceptsGzip, serve } from "../../web/serve.mjs";
import { fetchRaw } from "./browser.mjs";

let folder;
let server;
const Script = "console.log('Kovrel');\n".repeat(50);

before(async () => {
    folder = mkdtempSync(join(tmpdir(), "kovrel-serve-"));
    writeFileSync(join(folder, "index.html"), "<p>Kovrel</p>\n");
    writeFileSync(join(folder, "page.js"), Script);
    writeFileSync(join(folder, "page.js.gz"), gzipSync(Script));
    server = await serve(folder);
});

after(async () => {
    await new Promise((resolve) => server.close(resolve));
    rmSync(folder, { recursive: true, force: true });
});

// Sends the request line as it is, and resolves to the status of the answer.
function statusOf(requestLine) {
    return new Promise((resolve, reject) => {
        const socket = connect(server.address().port, "127.0.0.1");
        let answer = "";
        socket.on("data", (data) => (answer += data));
        socket.on("end", () => resolve(Number(answer.split(" ")[1])));
        socket.on("error", reject);
        socket.write(`${requestLine}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
    });
}

test("a malformed request gets 400 and the server goes on", async () => {
    const malformed = [
        "GET /% HTTP/1.1",
        "GET /%E0%A4%A HTTP/1.1",
        "GET /a%00b HTTP/1.1",
        "GET // HTTP/1.1",
        "GET http://[::1 HTTP/1.1",
        "HELLO",
    ];
    for (const line of malformed) {
        assert.equal(await statusOf(line), 400, line);
        assert.equal(await statusOf("GET / HTTP/1.1"), 200, `after ${line}`);
    }
});

test("only the folder's files are served", async () => {
    assert.equal(await statusOf("GET /index.html HTTP/1.1"), 200);
    const outside = [
        "GET /missing.js HTTP/1.1",
        "GET /../../../../etc/hostname HTTP/1.1",
        "GET /%2e%2e/%2e%2e/etc/hostname HTTP/1.1",
        "GET /..%2f..%2f..%2fetc%2fhostname HTTP/1.1",
    ];
    for (const line of outside) assert.equal(await statusOf(line), 404, line);
});

// A command line that names no site, or no port, is said in one line before anything listens: a
// mistyped folder would serve nothing but "not found".
test("a wrong command line is said, and nothing is served", () => {
    const script = join(dirname(fileURLToPath(import.meta.url)), "../../web/serve.mjs");
    const cases = [
        [[], "usage: node web/serve.mjs FOLDER [PORT]"],
        [[join(folder, "nowhere")], `serve.mjs: ${join(folder, "nowhere")} holds no index.html`],
        [[folder, "abc"], "serve.mjs: abc is not a port (0 to 65535)"],
        [[folder, "65536"], "serve.mjs: 65536 is not a port (0 to 65535)"],
    ];
    for (const [args, says] of cases) {
        const run = spawnSync(process.execPath, [script, ...args], { encoding: "utf8", timeout: 10000 });
        assert.equal(run.status, 2, `${args}: ${run.stderr}`);
        assert.equal(run.stderr.split("\n")[0], says, String(args));
        assert.equal(run.stdout, "", String(args));
    }
});

// A browser that takes gzip gets the file's gzipped copy, marked so; any other gets the file itself.
test("a file's gzipped copy goes to a browser that takes gzip", async () => {
    const port = server.address().port;
    const gzipped = await fetchRaw(port, "/page.js", { "Accept-Encoding": "gzip, deflate, br" });
    assert.equal(gzipped.headers["content-encoding"], "gzip");
    assert.equal(gzipped.headers["content-type"], "text/javascript; charset=utf-8");
    assert.equal(gunzipSync(gzipped.body).toString(), Script);
    for (const headers of [{}, { "Accept-Encoding": "gzip;q=0, br" }]) {
        const plain = await fetchRaw(port, "/page.js", headers);
        assert.equal(plain.headers["content-encoding"], undefined, JSON.stringify(headers));
        assert.equal(plain.body.toString(), Script, JSON.stringify(headers));
    }
    const noCopy = await fetchRaw(port, "/index.html", { "Accept-Encoding": "gzip" });
    assert.equal(noCopy.headers["content-encoding"], undefined, "a file without a copy");
    assert.equal(noCopy.body.toString(), "<p>Kovrel</p>\n");
});

// Each file and each of its copies has its tag; the browser that names it gets 304 without a body,
// until the file is written again.
test("a browser whose copy is current gets 304", async () => {
    const port = server.address().port;
    const asked = (known, headers = {}) => fetchRaw(port, "/page.js", known ? { ...headers, "If-None-Match": known } : headers);
    const plain = await asked();
    const gzipped = await asked(undefined, { "Accept-Encoding": "gzip" });
    assert.match(plain.headers.etag, /^"[0-9a-f]+-[0-9a-f]{16}"$/);
    assert.notEqual(gzipped.headers.etag, plain.headers.etag, "the gzipped copy's tag");
    for (const [first, headers] of [[plain, {}], [gzipped, { "Accept-Encoding": "gzip" }]]) {
        for (const known of [first.headers.etag, `"other", W/${first.headers.etag}`, "*"]) {
            const again = await asked(known, headers);
            assert.equal(again.status, 304, known);
            assert.equal(again.body.length, 0, known);
            assert.equal(again.headers["cache-control"], "no-cache", known);
        }
    }
    assert.equal((await asked(plain.headers.etag, { "Accept-Encoding": "gzip" })).status, 200, "the other copy's tag");
    writeFileSync(join(folder, "page.js"), Script.replace("Kovrel", "Kovrem"));
    try {
        const changed = await asked(plain.headers.etag);
        assert.equal(changed.status, 200);
        assert.notEqual(changed.headers.etag, plain.headers.etag);
    } finally {
        writeFileSync(join(folder, "page.js"), Script);
    }
});

// As the relay's AcceptsGzip reads the header (tests/relay/site_files_test.cpp).
test("gzip is taken where the header names it with a weight above 0", () => {
    const cases = [
        ["gzip, deflate, br, zstd", true],
        ["br;q=1.0, GZip;q=0.5", true],
        [" gzip ", true],
        ["gzip;q=0", false],
        ["gzip; q=0.000, br", false],
        ["identity", false],
        ["deflate", false],
        ["", false],
    ];
    for (const [header, takes] of cases) assert.equal(acceptsGzip(header), takes, header);
});
