// The look-dev page in a real headless browser, used as an artist would: a
// file without positions is laid out; a new network is built by dragging
// three shaders from the palette and wiring grid -> mixer -> Output; a mixing
// mode is picked by name, with the reference's line on it; undo and redo give
// back exactly the pictures of the states they return to; the downloaded file
// renders with `vek swatch` to the page's picture byte for byte; a cycle and a
// type mismatch drawn by dragging are refused there with the command line's
// message; a wire dragged off is cut; a preset saved from one node is applied
// to another; a renamed node keeps its wires; the network is saved into the
// save folder; the file loads back.
//
// node browser_test.js <vek program> <work folder>
// Fails (never skips) when the browser or its driver is missing. Writes a
// picture of the page to <work folder>/page.png.
'use strict';

const assert = require('node:assert/strict');
const { spawn, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [vek, work] = process.argv.slice(2);
const browserPath = process.env.VEK_CHROMIUM || '/usr/bin/chromium';
// How long the page may take to show a render (the first includes loading the plug-ins).
const renderWaitMs = 20000;

let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (e) {
  console.error('puppeteer-core is missing (ctest installs it with npm ci): ' + e.message);
  process.exit(1);
}
if (!fs.existsSync(browserPath)) {
  console.error(`no browser at ${browserPath}: scripts/setup.sh installs chromium`);
  process.exit(1);
}

// Starts `vek serve` on a free port and resolves with the address it says it serves.
function startServer(network, saveFolder) {
  const server = spawn(vek, ['serve', '--port', '0', '--save-folder', saveFolder, network],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  const address = new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const m = /serving (http:\/\/\S+)/.exec(out);
      if (m) resolve(m[1]);
    });
    server.on('exit', (code) => reject(new Error(`vek serve ended with ${code} before serving: ${out}`)));
  });
  return { server, address };
}

// The PNG the page shows, as the server sent it.
async function picture(page) {
  const bytes = await page.evaluate(async () => {
    const buffer = await (await fetch(document.getElementById('swatch').src)).arrayBuffer();
    return Array.from(new Uint8Array(buffer));
  });
  return Buffer.from(bytes);
}

const renderCount = (page) => page.evaluate(() => Number(document.body.dataset.renders || 0));

async function rendersAfter(page, count) {
  await page.waitForFunction((n) => Number(document.body.dataset.renders || 0) > n, { timeout: renderWaitMs }, count);
  // Let a render that overtook this one land too.
  await page.waitForFunction(() => !/rendering/.test(document.getElementById('status').textContent),
                             { timeout: renderWaitMs });
  return renderCount(page);
}

// Runs `vek swatch network.json` in a folder of its own, so that messages name the file as the page's do.
function swatchCommand(folder, network, args) {
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'network.json'), network);
  return spawnSync(vek, ['swatch', 'network.json', ...args], { cwd: folder, encoding: 'utf8' });
}

async function centre(page, selector) {
  const handle = await page.waitForSelector(selector, { timeout: renderWaitMs });
  const box = await handle.boundingBox();
  assert.ok(box, `${selector} is on screen`);
  return [box.x + box.width / 2, box.y + box.height / 2];
}

async function dragBetween(page, from, to) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 4 });
  await page.mouse.move(...to, { steps: 4 });
  await page.mouse.up();
}

const out = (source) => `.socket.out[data-source="${source}"]`;
const input = (node, param) => `.socket.in[data-node="${node}"][data-param="${param}"]`;

// Drags a wire from an output to an input; the box under the wire opens to
// show every input, so the input is found once the wire hangs over its box.
async function wire(page, source, node, param) {
  const from = await centre(page, out(source));
  const box = await centre(page, `.gnode[data-node="${node}"] .ghead`);
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move(...box, { steps: 6 });
  const to = await centre(page, input(node, param));
  await page.mouse.move(...to, { steps: 3 });
  await page.mouse.up();
}

// Drags a shader from the palette and drops it on the graph at (dx, dy) from its top left.
async function dropShader(page, shader, dx, dy) {
  const graph = await (await page.$('#graph')).boundingBox();
  await dragBetween(page, await centre(page, `.shader-item[data-shader="${shader}"]`), [graph.x + dx, graph.y + dy]);
}

async function selectNode(page, node) {
  const [x, y] = await centre(page, `.gnode[data-node="${node}"] .gname`);
  await page.mouse.click(x, y);
  await page.waitForFunction((n) => document.getElementById('node-name') &&
                             document.getElementById('node-name').value === n, { timeout: renderWaitMs }, node);
}

async function chooseByName(page, node, param, name) {
  const select = `#inspector select[data-node="${node}"][data-param="${param}"]`;
  const value = await page.$eval(select, (s, n) => [...s.options].find((o) => o.textContent === n).value, name);
  await page.select(select, value);
}

async function bubbleText(page) {
  await page.waitForSelector('#refusal', { timeout: renderWaitMs });
  return page.$eval('#refusal', (b) => b.textContent);
}

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(path.join(work, 'saved'), { recursive: true });
  const downloads = path.join(work, 'downloads');
  fs.mkdirSync(downloads, { recursive: true });
  const { server, address } = startServer(path.join(__dirname, 'network.json'), path.join(work, 'saved'));
  let browser;
  try {
    const url = await address;
    browser = await puppeteer.launch({
      executablePath: browserPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-proxy-server'],
    });
    const page = await browser.newPage();
    await page.setViewport({ width: 1600, height: 1000 });
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.goto(url);
    let renders = await rendersAfter(page, 0);

    // The file has no positions: the page lays the nodes out, sources left of what they feed.
    const boxes = await page.$$eval('.gnode:not(.terminal)', (bs) => bs.map((b) => [b.dataset.node, b.offsetLeft]));
    const left = Object.fromEntries(boxes);
    assert.ok(left.grid < left.mix, 'the grid lies left of the mixer it feeds: ' + JSON.stringify(left));

    // Help from the reference, with a link that the server answers offline.
    await selectNode(page, 'grid');
    const help = await page.$eval('#inspector .param[data-param="pattern"] .help', (e) => e.textContent);
    assert.match(help, /Which pattern to draw/);
    const link = await page.$eval('#inspector .param[data-param="cell_size"] a.ref', (a) => a.getAttribute('href'));
    const linked = await page.evaluate(async (l) => (await fetch(l)).text(), link);
    assert.ok(linked.includes(`id="${link.split('#')[1]}"`), 'the help links its section of the reference: ' + link);

    // A new, empty network, built by dragging three shaders from the palette.
    await page.click('#new');
    await page.waitForSelector('#graph.empty');
    await dropShader(page, 'Vek_Grid_MultiOut', 140, 60);
    renders = await rendersAfter(page, renders);
    await dropShader(page, 'Vek_Grid_MultiOut', 140, 260);
    await dropShader(page, 'Vek_Mixer', 480, 120);
    const nodes = await page.$$eval('.gnode:not(.terminal)', (bs) => bs.map((b) => b.dataset.node));
    assert.deepEqual(nodes, ['grid', 'grid2', 'mixer']);

    // Wired grid -> mixer -> Output, the second grid as the base, a checker.
    await wire(page, 'grid.color', 'mixer', 'color1');
    await wire(page, 'grid2.color', 'mixer', 'color2');
    await wire(page, 'mixer', '(output)', '');
    await selectNode(page, 'grid2');
    await chooseByName(page, 'grid2', 'pattern', 'checker');
    renders = await rendersAfter(page, renders);
    const normal = await picture(page);
    assert.equal(await page.evaluate(() => window.vekNetwork().output), 'mixer');

    // A mixing mode by name, with the reference's line on it.
    await selectNode(page, 'mixer');
    await chooseByName(page, 'mixer', 'mix_mode', 'multiply');
    renders = await rendersAfter(page, renders);
    const multiplied = await picture(page);
    assert.ok(!multiplied.equals(normal), 'the picture changes with the mixing mode');
    assert.match(await page.$eval('#inspector .param[data-param="mix_mode"] .choice-help', (e) => e.textContent),
                 /mix: t × b/);

    await page.$eval('#inspector input[data-node="mixer"][data-param="amount"]', (f) => {
      f.value = '0.4';
      f.dispatchEvent(new Event('change', { bubbles: true }));
    });
    renders = await rendersAfter(page, renders);
    const weaker = await picture(page);
    assert.ok(!weaker.equals(multiplied), 'the picture changes with the amount');

    // Undo twice, redo once: each state renders as it did.
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    renders = await rendersAfter(page, renders);
    assert.ok((await picture(page)).equals(multiplied), 'undo gives the multiplied picture back');
    await page.click('#undo');
    renders = await rendersAfter(page, renders);
    assert.ok((await picture(page)).equals(normal), 'a second undo gives the normal mix back');
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('z');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    renders = await rendersAfter(page, renders);
    assert.ok((await picture(page)).equals(multiplied), 'redo gives the multiplied picture again');

    // The downloaded file renders with the command line to the same bytes.
    await page.click('#download');
    const file = path.join(downloads, 'network.json');
    for (let t = 0; !fs.existsSync(file) && t < 100; ++t) await new Promise((r) => setTimeout(r, 50));
    const downloaded = fs.readFileSync(file, 'utf8');
    const doc = JSON.parse(downloaded);
    assert.deepEqual(Object.keys(doc.nodes), ['grid', 'grid2', 'mixer']);
    assert.ok(Object.values(doc.nodes).every((n) => Array.isArray(n.position)), 'positions are kept in the file');
    const run = swatchCommand(path.join(work, 'download'), downloaded, ['-o', 'swatch.png', '-q']);
    assert.equal(run.status, 0, run.stderr);
    assert.ok(fs.readFileSync(path.join(work, 'download', 'swatch.png')).equals(multiplied),
              'vek swatch of the downloaded network renders the page\'s picture');

    // A cycle drawn by dragging: refused there with the command line's message; nothing changes.
    await wire(page, 'mixer', 'grid', 'pattern_color');
    const cycle = await bubbleText(page);
    assert.match(cycle, /cycle/);
    const cyclic = JSON.parse(downloaded);
    cyclic.nodes.grid.params.pattern_color = { connect: 'mixer' };
    const refused = swatchCommand(path.join(work, 'cycle'), JSON.stringify(cyclic), ['-o', 'swatch.png', '-q']);
    assert.equal(refused.status, 1);
    assert.equal(refused.stderr.trim(), 'vek swatch: ' + cycle, 'the page shows the command line\'s message');
    assert.equal(await page.evaluate(() => JSON.stringify(window.vekNetwork().nodes.grid.params.pattern_color)),
                 undefined, 'the refused connection is taken back');
    assert.ok((await picture(page)).equals(multiplied), 'the last good picture stays');

    // A type mismatch likewise.
    await wire(page, 'grid.value', 'grid2', 'background_color');
    assert.match(await bubbleText(page), /a color parameter cannot take "grid.value", a scalar/);

    // A wire dragged off its input is cut; undo puts it back.
    await dragBetween(page, await centre(page, input('mixer', 'color2')), await centre(page, '.graph-bar'));
    renders = await rendersAfter(page, renders);
    assert.equal(await page.evaluate(() => JSON.stringify(window.vekNetwork().nodes.mixer.params.color2)), undefined);
    await page.click('#undo');
    renders = await rendersAfter(page, renders);
    assert.ok((await picture(page)).equals(multiplied), 'undo puts the cut wire back');

    // A preset saved from the mixer, applied to a second mixer added by a click on the palette.
    await selectNode(page, 'mixer');
    await page.type('#preset-name', 'strong');
    await page.click('#preset-save');
    await page.waitForFunction(() => [...document.querySelectorAll('#preset-list option')].some((o) => o.value === 'strong'),
                               { timeout: renderWaitMs });
    await page.click('.shader-item[data-shader="Vek_Mixer"]');
    await page.waitForFunction(() => document.getElementById('node-name') &&
                               document.getElementById('node-name').value === 'mixer2', { timeout: renderWaitMs });
    await page.waitForFunction(() => [...document.querySelectorAll('#preset-list option')].some((o) => o.value === 'strong'),
                               { timeout: renderWaitMs });
    await page.select('#preset-list', 'strong');
    await page.click('#preset-apply');
    await page.waitForFunction(() => window.vekNetwork().nodes.mixer2.params.mix_mode === 4, { timeout: renderWaitMs });
    assert.equal(await page.$eval('#inspector select[data-param="mix_mode"]', (s) => s.selectedOptions[0].textContent),
                 'multiply');

    // A renamed node keeps its wires.
    await selectNode(page, 'grid2');
    await page.$eval('#node-name', (f) => { f.value = 'base'; f.dispatchEvent(new Event('change', { bubbles: true })); });
    renders = await rendersAfter(page, renders);
    assert.deepEqual(await page.evaluate(() => window.vekNetwork().nodes.mixer.params.color2), { connect: 'base.color' });
    assert.ok((await picture(page)).equals(multiplied), 'the renamed network renders as before');

    // Saved into the folder: the page's network, as it is now.
    await page.type('#save-name', 'look');
    await page.click('#save');
    const savedFile = path.join(work, 'saved', 'look.json');
    await page.waitForFunction(() => [...document.querySelectorAll('#saved option')].some((o) => o.value === 'look'),
                               { timeout: renderWaitMs });
    assert.deepEqual(JSON.parse(fs.readFileSync(savedFile, 'utf8')),
                     await page.evaluate(() => window.vekNetwork()), 'the saved file is the page\'s network');

    await page.screenshot({ path: path.join(work, 'page.png') });

    // The downloaded file loads back, its positions with it.
    await (await page.$('#load-file')).uploadFile(file);
    renders = await rendersAfter(page, renders);
    assert.ok((await picture(page)).equals(multiplied), 'the loaded network renders as before');
    assert.deepEqual(await page.evaluate(() => window.vekNetwork().nodes.grid.position), doc.nodes.grid.position);

    assert.deepEqual(pageErrors, []);
    console.log('the page builds, wires, explains, undoes, downloads, refuses and loads as it should');
  } finally {
    if (browser) await browser.close();
    server.kill();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
