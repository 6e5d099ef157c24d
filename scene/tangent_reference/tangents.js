// The reference tangent frames for the tangent space tests: reads a mesh's
// corners (a little-endian uint32 count N, then N * 3 positions, N * 3 normals
// and N * 2 texture coordinates as float32), writes N * 4 float32 (tangent and
// sign per corner). usage: node tangents.js IN OUT
'use strict';
const fs = require('fs');
const { generateTangents } = require('mikktspace');

const [input, output] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: node tangents.js IN OUT');
  process.exit(2);
}
const bytes = fs.readFileSync(input);
const n = bytes.readUInt32LE(0);
const floats = new Float32Array(bytes.buffer.slice(bytes.byteOffset + 4, bytes.byteOffset + 4 + n * 8 * 4));
if (floats.length !== n * 8) {
  console.error(`tangents.js: ${input} holds fewer than ${n} corners`);
  process.exit(2);
}
const positions = floats.slice(0, 3 * n);
const normals = floats.slice(3 * n, 6 * n);
const uvs = floats.slice(6 * n, 8 * n);
const tangents = generateTangents(positions, normals, uvs);
fs.writeFileSync(output, Buffer.from(tangents.buffer, tangents.byteOffset, tangents.byteLength));
