// The gallery's page in a real headless browser, as a reader sees it: no
// caption breaks a line inside a word or runs out of its figure, and every
// picture enlarges on click with its caption under it, and closes again.
//
// node gallery_browser_test.js <vek program> <work folder>
// Uses the look-dev page's browser driver (NODE_PATH); fails, never skips,
// when the browser or the driver is missing.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const [vek, work] = process.argv.slice(2);
const browserPath = process.env.VEK_CHROMIUM || '/usr/bin/chromium';
// A laptop's window: the enlarged picture must fit it.
const viewport = { width: 1100, height: 800 };
// The least an enlarged picture grows, against its size on the page.
const leastEnlargement = 2;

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

// Every caption's faults: a line broken between two letters of a word (a
// break after a blank, a name's underscore or a compound's hyphen is between
// words), or a letter beyond the figure's right edge.
function captionFaults() {
  const faults = [];
  for (const caption of document.querySelectorAll('figure figcaption')) {
    const edge = caption.getBoundingClientRect().right;
    const letters = [];
    const walker = document.createTreeWalker(caption, NodeFilter.SHOW_TEXT);
    for (let node; (node = walker.nextNode());) {
      for (let i = 0; i < node.length; ++i) {
        const range = document.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const box = range.getBoundingClientRect();
        letters.push({ letter: node.data[i], top: box.top, right: box.right, width: box.width });
      }
    }
    for (let k = 1; k < letters.length; ++k) {
      const a = letters[k - 1], b = letters[k];
      if (/\s/.test(a.letter) || /\s/.test(b.letter) || a.letter === '_' || a.letter === '-') continue;
      if (b.top > a.top + 1) faults.push(`"${caption.textContent}" breaks between "${a.letter}" and "${b.letter}"`);
    }
    if (letters.some((l) => l.width > 0 && l.right > edge + 0.5)) faults.push(`"${caption.textContent}" runs out of its figure`);
  }
  return faults;
}

async function main() {
  fs.rmSync(work, { recursive: true, force: true });
  const folder = path.join(work, 'gallery');
  const made = spawnSync(vek, ['gallery', '-o', folder], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);

  const browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-proxy-server', '--allow-file-access-from-files'],
  });
  try {
    const page = await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await page.setViewport(viewport);
    await page.goto('file://' + path.resolve(folder, 'index.html'), { waitUntil: 'load' });

    const captions = await page.$$eval('figure figcaption', (cs) => cs.length);
    assert.ok(captions > 100, `the gallery shows its pictures (${captions} captions)`);
    assert.deepEqual(await page.evaluate(captionFaults), [], 'captions break between words only, inside their figures');

    const pictures = await page.$$('figure img');
    for (const picture of pictures) {
      const thumbnail = await picture.evaluate((img) => ({
        src: img.src, width: img.width, caption: img.closest('figure').querySelector('figcaption').textContent,
      }));
      await picture.click();
      await page.waitForFunction(() => {
        const big = document.querySelector('#enlarged img');
        return !document.getElementById('enlarged').hidden && big.complete && big.naturalWidth > 0;
      }, { timeout: 5000 });
      const shown = await page.evaluate(() => {
        const box = document.querySelector('#enlarged img').getBoundingClientRect();
        return {
          src: document.querySelector('#enlarged img').src, caption: document.querySelector('#enlarged p').textContent,
          left: box.left, top: box.top, right: box.right, bottom: box.bottom, width: box.width,
        };
      });
      assert.equal(shown.src, thumbnail.src, 'the picture clicked is the one enlarged');
      assert.equal(shown.caption, thumbnail.caption, 'its caption under it');
      assert.ok(shown.width >= leastEnlargement * thumbnail.width,
                `${thumbnail.caption}: enlarged to ${shown.width} px from ${thumbnail.width} px`);
      assert.ok(shown.left >= 0 && shown.top >= 0 && shown.right <= viewport.width && shown.bottom <= viewport.height,
                `${thumbnail.caption}: the enlarged picture fits the window`);
      await page.mouse.click(4, 4);
      await page.waitForFunction(() => document.getElementById('enlarged').hidden, { timeout: 5000 });
    }
    // Escape closes it too.
    await pictures[0].click();
    await page.waitForFunction(() => !document.getElementById('enlarged').hidden, { timeout: 5000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('enlarged').hidden, { timeout: 5000 });

    assert.deepEqual(pageErrors, []);
    console.log(`${captions} captions break between words; ${pictures.length} pictures enlarge on click and close`);
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
