// The page's time for one bitmap: the file chosen REPEAT times in headless Chromium, and for
// each the time the worker took to run the program on it (the card's data-milliseconds); prints
// the best in seconds. Run through tools/with_web_server.sh, with BITMAP and REPEAT set.
import { launchChromium } from './chromium.mjs';

const { SITE_URL, CHROMIUM, BITMAP } = process.env;
const repeat = Number(process.env.REPEAT || 5);
const browser = await launchChromium(CHROMIUM);
const page = await browser.newPage();
await page.goto(SITE_URL, { waitUntil: 'networkidle0' });
const times = [];
for (let i = 1; i <= repeat; ++i) {
  const input = await page.$('#files');
  await input.uploadFile(BITMAP);
  await page.waitForFunction((n) => document.querySelectorAll('.card[data-done]').length === n,
                             { timeout: 120000 }, i);
  const card = await page.$(`.card:nth-child(${i})`);
  const status = await card.evaluate((c) => c.dataset.status);
  if (status !== '0') throw new Error(`the page's run ended with status ${status}`);
  times.push(Number(await card.evaluate((c) => c.dataset.milliseconds)) / 1000);
}
await browser.close();
if (process.env.VERBOSE) console.error(times.join(" "));
console.log(Math.min(...times).toFixed(3));
