// Loads pages in headless Chromium (puppeteer-core) and prints, for each, the time
// from the start of the navigation to the page's load event, in milliseconds.
// Every load runs in a browser context of its own: no cache, no connection kept
// from a load before.
//
// Usage: node page_load_driver.js CHROMIUM URL [URL ...]
// Prints one line "ms URL" per URL, in the order given; a load that fails or takes
// longer than LOAD_LIMIT_MS prints "failed URL".
const puppeteer = require('puppeteer-core');

const LOAD_LIMIT_MS = 60000;

(async () => {
  const [chromium, ...urls] = process.argv.slice(2);
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    for (const url of urls) {
      const context = await browser.createBrowserContext();
      try {
        const page = await context.newPage();
        await page.setCacheEnabled(false);
        const start = process.hrtime.bigint();
        await page.goto(url, { waitUntil: 'load', timeout: LOAD_LIMIT_MS });
        const ms = Number(process.hrtime.bigint() - start) / 1e6;
        const broken = await page.evaluate(
          () => [...document.images].filter((img) => !img.complete || img.naturalWidth === 0).length);
        console.log(broken === 0 ? `${ms.toFixed(1)} ${url}` : `failed ${url} (${broken} pictures missing)`);
      } catch (error) {
        console.log(`failed ${url} (${error.message.split('\n')[0]})`);
      } finally {
        await context.close();
      }
    }
  } finally {
    await browser.close();
  }
})();
