// Reads the PNG pictures the tests compare: kovrel-replay's shots (RGB) and chromium's screenshots
// (RGB or RGBA), 8 bits a channel, not interlaced.
import { inflateSync } from "node:zlib";

const Channels = { 2: 3, 6: 4 };

function paeth(a, b, c) {
    const p = a + b - c;
    const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// { width, height, rgb: Uint8Array of width * height * 3 }
export function readPng(buffer) {
    let offset = 8;
    let width = 0, height = 0, channels = 0;
    const data = [];
    while (offset < buffer.length) {
        const length = buffer.readUInt32BE(offset);
        const type = buffer.toString("latin1", offset + 4, offset + 8);
        const body = buffer.subarray(offset + 8, offset + 8 + length);
        if (type === "IHDR") {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            channels = Channels[body[9]];
            if (body[8] !== 8 || !channels || body[12] !== 0) throw new Error("unsupported PNG");
        } else if (type === "IDAT") {
            data.push(body);
        }
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = new Uint8Array(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? pixels[y * stride + i - channels] : 0;
            const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
            const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
            const predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
            pixels[y * stride + i] = (line[i] + predictor) & 0xff;
        }
    }
    const rgb = new Uint8Array(width * height * 3);
    for (let p = 0; p < width * height; ++p) rgb.set(pixels.subarray(p * channels, p * channels + 3), p * 3);
    return { width, height, rgb };
}
