// The page's time for one bitmap: the file chosen REPEAT times in headless Chromium. For each it
// takes the time the worker took to run the program on it (the card's data-milliseconds: the
// bitmap's copy into the module's memory, the whole run, the MAG file and transcript copied out)
// and the time from choosing the file to its card being done (that and the rest the page does:
// reading the file, handing it to the worker and back, decoding the MAG file for its preview,
// drawing both previews). Prints the best of each in seconds, worker first. Run through
// tools/with_web_server.sh, with BITMAP and REPEAT set.
import { launchChromium } from './chromium.mjs';

const { SITE_URL, CHROMIUM, BITMAP } = process.env;
const repeat = Number(process.env.REPEAT || 5);
const browser = await launchChromium(CHROMIUM);
const page = await browser.newPage();
await page.goto(SITE_URL, { waitUntil: 'networkidle0' });
const worker = [];
const card = [];
for (let i = 1; i <= repeat; ++i) {
  const input = await page.$('#files');
  const chosen = performance.now();
  await input.uploadFile(BITMAP);
  await page.waitForFunction((n) => document.querySelectorAll('.card[data-done]').length === n,
                             { timeout: 120000, polling: 'mutation' }, i);
  card.push((performance.now() - chosen) / 1000);
  const done = await page.$(`.card:nth-child(${i})`);
  const status = await done.evaluate((c) => c.dataset.status);
  if (status !== '0') throw new Error(`the page's run ended with status ${status}`);
  worker.push(Number(await done.evaluate((c) => c.dataset.milliseconds)) / 1000);
}
await browser.close();
if (process.env.VERBOSE) console.error(`worker ${worker.join(' ')}\ncard ${card.join(' ')}`);
console.log(Math.min(...worker).toFixed(3), Math.min(...card).toFixed(3));
