// The look-dev page in a real headless browser: it loads, a change of the
// pattern kind and of a colour each re-render the picture, the picture is the
// one `vek swatch` renders from the downloaded network bit for bit, and a
// connection that closes a cycle shows the command line's message while the
// last good picture stays, and the downloaded file loads back.
//
// node browser_test.js <vek program> <work folder>
// Fails (never skips) when the browser or its driver is missing.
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
function startServer(network) {
  const server = spawn(vek, ['serve', '--port', '0', network], { stdio: ['ignore', 'pipe', 'inherit'] });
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

async function rendersAfter(page, count) {
  await page.waitForFunction((n) => Number(document.body.dataset.renders || 0) > n, { timeout: renderWaitMs }, count);
  return page.evaluate(() => Number(document.body.dataset.renders));
}

// Runs `vek swatch network.json` in a folder of its own, so that messages name the file as the page's do.
function swatchCommand(folder, network, args) {
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(folder, 'network.json'), network);
  return spawnSync(vek, ['swatch', 'network.json', ...args], { cwd: folder, encoding: 'utf8' });
}

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  const { server, address } = startServer(path.join(__dirname, 'network.json'));
  let browser;
  try {
    const url = await address;
    browser = await puppeteer.launch({
      executablePath: browserPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-proxy-server'],
    });
    const page = await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await page.goto(url);

    let renders = await rendersAfter(page, 0);
    const first = await picture(page);

    // A pattern kind by its name, then a colour.
    const kinds = await page.$$eval('select[data-node="grid"][data-param="pattern"] option', (os) => os.map((o) => o.textContent));
    assert.ok(kinds.includes('checker'), 'the pattern kinds are listed by name: ' + kinds.join(', '));
    let start = Date.now();
    await page.select('select[data-node="grid"][data-param="pattern"]', '6');
    renders = await rendersAfter(page, renders);
    console.log(`pattern kind changed: picture shown after ${Date.now() - start} ms`);
    const checker = await picture(page);
    assert.ok(!checker.equals(first), 'the picture changes with the pattern kind');

    start = Date.now();
    await page.$eval('input[type=color][data-node="mix"][data-param="color2"]', (input) => {
      input.value = '#2080ff';
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    renders = await rendersAfter(page, renders);
    console.log(`colour changed: picture shown after ${Date.now() - start} ms`);
    const coloured = await picture(page);
    assert.ok(!coloured.equals(checker), 'the picture changes with the colour');

    // Every channel under the mouse.
    const box = await (await page.$('#swatch')).boundingBox();
    await page.mouse.move(box.x + box.width / 3, box.y + box.height / 4);
    await page.waitForFunction(() => /\bR \S+ +G \S+ +B \S+ +A \S+ +opacity \S+/.test(document.getElementById('pixel').textContent),
                               { timeout: renderWaitMs });

    // The downloaded network renders to the same bits from the command line.
    const downloaded = await page.evaluate(async () => (await fetch('/api/network?download=1')).text());
    const run = swatchCommand(path.join(work, 'download'), downloaded, ['-o', 'swatch.png', '-q']);
    assert.equal(run.status, 0, run.stderr);
    const commandPicture = fs.readFileSync(path.join(work, 'download', 'swatch.png'));
    assert.ok(commandPicture.equals(coloured), 'vek swatch of the downloaded network renders the page\'s picture');

    // A connection that closes a cycle: the command line's message beside the control, the picture kept.
    await page.select('select.source[data-node="grid"][data-param="pattern_color:source"]', 'mix');
    await page.waitForFunction(() => Array.from(document.querySelectorAll('#nodes .error')).some((e) => e.textContent),
                               { timeout: renderWaitMs });
    const shown = await page.$$eval('#nodes .error', (es) => es.map((e) => e.textContent).filter((t) => t));
    assert.equal(shown.length, 1, 'one message: ' + shown.join(' | '));
    assert.match(shown[0], /cycle/);
    const cyclic = await page.evaluate(() => JSON.stringify(net));
    const refused = swatchCommand(path.join(work, 'cycle'), cyclic, ['-o', 'swatch.png', '-q']);
    assert.equal(refused.status, 1);
    assert.equal(refused.stderr.trim(), 'vek swatch: ' + shown[0], 'the page shows the command line\'s message');
    assert.ok((await picture(page)).equals(coloured), 'the last good picture stays');

    // The downloaded file loads back: the network without the cycle, its picture again.
    await (await page.$('#load-file')).uploadFile(path.join(work, 'download', 'network.json'));
    renders = await rendersAfter(page, renders);
    assert.ok((await picture(page)).equals(coloured), 'the loaded network renders as before');
    assert.equal(await page.evaluate(() => JSON.stringify(net.nodes.grid.params.pattern_color)), undefined);
    assert.deepEqual(await page.$$eval('#nodes .error', (es) => es.map((e) => e.textContent).filter((t) => t)), []);

    assert.deepEqual(pageErrors, []);
    console.log('the page edits, renders, downloads and refuses as it should');
  } finally {
    if (browser) await browser.close();
    server.kill();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
