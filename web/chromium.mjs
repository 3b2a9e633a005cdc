// Debian's Chromium, headless, as the page's tests and benchmark drive it: no traffic of its
// own (no updates, sync or background fetches), and no sandbox only when running as root, where
// Chromium refuses to start with one.
import puppeteer from 'puppeteer-core';

export async function launchChromium(executablePath) {
  const args = ['--disable-background-networking', '--disable-component-update',
                '--disable-sync', '--no-first-run', '--disable-quic', '--lang=en-US'];
  if (process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath, headless: true, args });
}
