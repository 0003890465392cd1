// Serves the web folder on 127.0.0.1, a file's gzipped copy (FILE.gz) where the browser takes it, each
// with the tag of its bytes (304 to a browser whose copy is current): node web/serve.mjs FOLDER [PORT].
// Without a port, or when it is taken, any free one serves; a line says where to open the page.
import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { existsSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";

const Types = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
};

// Whether an Accept-Encoding header takes gzip: named, and not with a weight of 0.
export function acceptsGzip(header = "") {
    return header.split(",").some((part) => {
        const [coding, ...parameters] = part.split(";").map((piece) => piece.trim().toLowerCase());
        const weight = parameters.find((parameter) => parameter.startsWith("q="));
        return coding === "gzip" && (weight === undefined || Number(weight.slice(2)) > 0);
    });
}

// A strong tag of a file's bytes: another file has another one.
const tagOf = (bytes) => `"${bytes.length.toString(16)}-${createHash("sha1").update(bytes).digest("hex").slice(0, 16)}"`;

// Whether an If-None-Match header names the tag (a W/ before it is not looked at), or is "*".
function tagMatches(header = "", tag) {
    return header.trim() === "*" || [...header.matchAll(/(?:W\/)?("[^"]*")/g)].some((named) => named[1] === tag);
}

// The file's bytes with their tag; 304 without a body where the browser's copy is current.
function send(request, response, headers, body) {
    const etag = tagOf(body);
    const fresh = tagMatches(request.headers["if-none-match"], etag);
    response.writeHead(fresh ? 304 : 200, { ...headers, ETag: etag, "Cache-Control": "no-cache" });
    response.end(fresh ? undefined : body);
}

// The request's path inside the folder; null when the request names no path (a broken escape, a NUL,
// a target that is no URL).
function requestedPath(url) {
    try {
        const path = normalize(decodeURIComponent(new URL(url, "http://x").pathname));
        return path.includes("\0") ? null : path;
    } catch {
        return null;
    }
}

// Resolves to the running server once it listens; server.address().port is its port.
export function serve(folder, port = 0) {
    const server = createServer(async (request, response) => {
        const path = requestedPath(request.url);
        if (path === null) {
            response.writeHead(400, { "Content-Type": "text/plain" });
            response.end("bad request\n");
            return;
        }
        const file = join(folder, path.endsWith("/") ? `${path}index.html` : path);
        const type = { "Content-Type": Types[extname(file)] || "application/octet-stream", Vary: "Accept-Encoding" };
        try {
            // The file's gzipped copy beside it (the build writes one for the larger files), to a
            // browser that takes it.
            if (acceptsGzip(request.headers["accept-encoding"])) {
                const body = await readFile(`${file}.gz`).catch(() => null);
                if (body) {
                    send(request, response, { ...type, "Content-Encoding": "gzip" }, body);
                    return;
                }
            }
            send(request, response, type, await readFile(file));
        } catch {
            response.writeHead(404, { "Content-Type": "text/plain" });
            response.end("not found\n");
        }
    });
    return new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(port, "127.0.0.1", () => resolve(server));
    });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
    const [folder, port = "0"] = process.argv.slice(2);
    const refuse = (reason) => {
        console.error(reason);
        process.exit(2);
    };
    if (!folder) refuse("usage: node web/serve.mjs FOLDER [PORT]");
    if (!existsSync(join(folder, "index.html"))) refuse(`serve.mjs: ${folder} holds no index.html`);
    if (!/^\d{1,5}$/.test(port) || Number(port) > 65535) refuse(`serve.mjs: ${port} is not a port (0 to 65535)`);
    const server = await serve(folder, Number(port)).catch(() => serve(folder, 0));
    console.log(`Kovrel: open http://127.0.0.1:${server.address().port}/ in a web browser (Ctrl+C stops it)`);
}
