// The web mail in a real browser: headless chromium, driven through its DevTools pipe, walks
// the pages of /cgi-bin/zenmar.exe behind HTTP Basic authentication the way a person would.
//
//   node webmail.mjs < SETTINGS_JSON
//
// The settings come on standard input, so that no password shows in the process list; the
// end-to-end scenario writes them, puts the message into the mailbox beforehand and checks
// the reply's arrival afterwards:
//   baseUrl, entryPath      the web server (loopback only) and the listing's address
//   user, password          HTTP Basic credentials, also the mailbox login
//   subject, bodyLine       the one message expected in the mailbox
//   attachmentName, attachmentFile   its attachment, and a file with the bytes it must have
//   replyTo, replyLine, uploadFile   what the reply form gets
//   artifactsDir            where the screenshots go
// Prints one line per step; on a failed check prints "FAIL: what" and exits with status 1.
// The browser is closed on every path, and a watchdog ends a run that hangs.

import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const STEP_TIMEOUT_MS = 30_000;      // one click, one page load, one selector
const WHOLE_RUN_TIMEOUT_MS = 150_000; // everything, browser start included
const CHROMIUM = '/usr/bin/chromium';

class CheckFailed extends Error {}

function check(condition, what) {
  if (!condition) throw new CheckFailed(what);
}

function step(text) {
  console.log(`step: ${text}`);
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

function excerpt(text, limit = 1500) {
  return text.length > limit ? `${text.slice(0, limit)}...` : text;
}

let settings = {};
try {
  settings = JSON.parse(readFileSync(0, 'utf8'));
} catch (error) {
  console.log(`FAIL: no settings on standard input: ${error.message}`);
  process.exit(2);
}
for (const key of ['baseUrl', 'entryPath', 'user', 'password', 'subject', 'bodyLine',
  'attachmentName', 'attachmentFile', 'replyTo', 'replyLine', 'uploadFile', 'artifactsDir']) {
  if (typeof settings[key] !== 'string' || settings[key] === '') {
    console.log(`FAIL: setting ${key} is missing`);
    process.exit(2);
  }
}
const base = new URL(settings.baseUrl);
if (base.hostname !== '127.0.0.1' && base.hostname !== 'localhost') {
  console.log(`FAIL: ${settings.baseUrl} is not a loopback address`);
  process.exit(2);
}

// The page of the listing: the same program and query the entry page and the refreshes use.
function isListing(url) {
  const u = new URL(url);
  return u.pathname === '/cgi-bin/zenmar.exe' && u.search.endsWith('&-html&-br') &&
    !u.search.includes('&-rm');
}

let context = null;
const profileDir = mkdtempSync(path.join(tmpdir(), 'zenmar-chromium-'));
const strayRequests = [];

async function closeBrowser() {
  const open = context;
  context = null;
  if (open) await open.close().catch(() => {});
  rmSync(profileDir, { recursive: true, force: true });
}

const watchdog = setTimeout(async () => {
  console.log(`FAIL: the browser run took longer than ${WHOLE_RUN_TIMEOUT_MS / 1000}s`);
  await closeBrowser();
  process.exit(1);
}, WHOLE_RUN_TIMEOUT_MS);

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    console.log(`FAIL: stopped by ${signal}`);
    await closeBrowser();
    process.exit(1);
  });
}

// Clicks a submit button or link and waits until the page it leads to has loaded; returns the
// body of that page's response as the server sent it.
async function clickAndLoad(page, locator, what) {
  const [response] = await Promise.all([
    page.waitForNavigation({ waitUntil: 'load', timeout: STEP_TIMEOUT_MS }),
    locator.click({ timeout: STEP_TIMEOUT_MS }),
  ]);
  check(response !== null, `${what}: no page came`);
  check(response.status() === 200, `${what}: HTTP ${response.status()} for ${response.url()}`);
  return { url: response.url(), body: await response.text() };
}

async function expectListing(page, what) {
  // The result and delete pages send the browser back to the listing by themselves.
  await page.waitForURL(isListing, { waitUntil: 'load', timeout: STEP_TIMEOUT_MS });
  const heading = await page.locator('h3').first().textContent({ timeout: STEP_TIMEOUT_MS });
  step(`${what}: ${heading.trim()}`);
  return heading.trim();
}

async function run() {
  const attachmentBytes = readFileSync(settings.attachmentFile);
  mkdirSync(settings.artifactsDir, { recursive: true });
  const shot = (name) => path.join(settings.artifactsDir, name);

  const front = base;
  const entryUrl = new URL(settings.entryPath, front).href;

  step(`starting ${CHROMIUM}`);
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM,
    headless: true,
    timeout: STEP_TIMEOUT_MS,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      // No name is ever resolved: the pages and their links use 127.0.0.1 only.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
    httpCredentials: { username: settings.user, password: settings.password, origin: front.origin },
    acceptDownloads: true,
    viewport: { width: 1000, height: 800 },
  });
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  context.setDefaultNavigationTimeout(STEP_TIMEOUT_MS);
  context.on('request', (request) => {
    const u = new URL(request.url());
    if (u.protocol !== 'data:' && u.protocol !== 'about:' && u.origin !== front.origin) {
      strayRequests.push(request.url());
    }
  });
  const page = context.pages()[0] ?? await context.newPage();

  // The listing.
  step(`opening ${entryUrl}`);
  const entry = await page.goto(entryUrl, { waitUntil: 'load' });
  check(entry !== null && entry.status() === 200, `listing: HTTP ${entry?.status()}`);
  const count = (await page.locator('h3').first().textContent()).trim();
  check(count === 'There are: 1 messages waiting', `listing heading: ${JSON.stringify(count)}`);
  const subjectCell = page.locator('td', { hasText: `Subject: ${settings.subject}` });
  check(await subjectCell.count() === 1, `listing: no row with the subject ${settings.subject}`);
  await subjectCell.first().waitFor({ state: 'visible' });
  check(await page.getByRole('button', { name: 'New message...' }).count() === 1,
    'listing: no "New message..." button');
  const viewButtons = page.getByRole('button', { name: 'View...', exact: true });
  check(await viewButtons.count() === 1, `listing: ${await viewButtons.count()} View buttons`);
  await page.screenshot({ path: shot('webmail-listing.png'), fullPage: true });
  step('listing shows the message');

  // The message page: text and the link to the extracted attachment.
  const view = await clickAndLoad(page, viewButtons, 'View...');
  check(view.url.includes('&-extract'), `View... went to ${view.url}`);
  await page.getByText(settings.bodyLine).first().waitFor({ state: 'visible' });
  const link = page.getByRole('link', { name: settings.attachmentName, exact: true });
  check(await link.count() === 1, `message page: no link named ${settings.attachmentName}\n` +
    excerpt(view.body));
  const href = await link.getAttribute('href');
  check(href.includes('&-get:'), `attachment link ${href}`);
  await page.screenshot({ path: shot('webmail-message.png'), fullPage: true });
  step('message page shows the text and the attachment link');

  // The attachment comes as a download (application/octet-stream), byte for byte.
  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: STEP_TIMEOUT_MS }),
    link.click(),
  ]);
  const failure = await download.failure();
  check(failure === null, `download of ${settings.attachmentName} failed: ${failure}`);
  check(download.suggestedFilename() === settings.attachmentName,
    `download named ${download.suggestedFilename()}`);
  const got = readFileSync(await download.path());
  check(got.equals(attachmentBytes),
    `downloaded ${got.length} bytes differ from the ${attachmentBytes.length} bytes attached`);
  step(`downloaded ${settings.attachmentName}: ${got.length} bytes, identical`);

  // The reply form.
  const replyPage = await clickAndLoad(page, page.getByRole('button', { name: 'Reply...' }),
    'Reply...');
  const form = page.locator('form[enctype="multipart/form-data"]');
  await form.waitFor({ state: 'attached' });
  const subjectField = form.locator('input[name=zenmar_subject]');
  const wanted = `RE: ${settings.subject}`;
  check(await subjectField.inputValue() === wanted,
    `reply subject ${JSON.stringify(await subjectField.inputValue())}, expected ` +
    `${JSON.stringify(wanted)}\n${excerpt(replyPage.body)}`);
  const quoted = await form.locator('textarea[name=zenmar_data]').inputValue();
  check(quoted.includes(`> ${settings.bodyLine}`), `reply text lacks the quoted message: ${quoted}`);
  await form.locator('input[name=zenmar_to]').fill(settings.replyTo);
  await form.locator('input[name=zenmar_cc]').fill('');
  await form.locator('textarea[name=zenmar_data]').fill(`${settings.replyLine}\n\n${quoted}`);
  await form.locator('input[type=file][name=filename]').setInputFiles(settings.uploadFile);
  step(`reply form filled (to ${settings.replyTo}, uploading ${path.basename(settings.uploadFile)})`);

  // Send: the result page shows the send run's report as green preformatted page text.
  const sent = await clickAndLoad(page, form.getByRole('button', { name: 'Send' }), 'Send');
  check(sent.url.includes('&-upload'), `Send went to ${sent.url}`);
  check(sent.body.includes('<pre><font color=green>'),
    `result page lacks the green preformatted block:\n${excerpt(sent.body)}`);
  const report = new RegExp(
    `Sent \\d+ bytes +\\(with 1 attachments\\) to '${escapeRegExp(settings.replyTo)}'`);
  check(report.test(sent.body), `result page lacks the "Sent ... bytes" line:\n${excerpt(sent.body)}`);
  // What the browser made of it: the report is text inside the green block, not markup.
  const shown = await page.evaluate(() => {
    const block = document.querySelector('pre > font[color=green]');
    if (!block) return null;
    return { text: block.textContent, color: getComputedStyle(block).color };
  });
  check(shown !== null && report.test(shown.text),
    `the browser shows no plain-text report: ${JSON.stringify(shown)}`);
  check(shown.color === 'rgb(0, 128, 0)', `report colour ${shown.color}`);
  step(`result page: ${shown.text.match(report)[0]}`);

  // Back to the listing (the result page refreshes to it), then delete the message.
  const before = await expectListing(page, 'back at the listing');
  check(before === 'There are: 1 messages waiting', `listing after sending: ${before}`);
  const deleted = await clickAndLoad(page, page.getByRole('button', { name: 'Delete' }), 'Delete');
  check(deleted.url.includes('&-rm'), `Delete went to ${deleted.url}`);
  check(deleted.body.includes('Delete message #1'),
    `delete page lacks "Delete message #1":\n${excerpt(deleted.body)}`);
  const after = await expectListing(page, 'listing after the delete');
  check(after === 'There are: NO messages waiting', `listing after the delete: ${after}`);
  check(await page.getByText(settings.subject).count() === 0, 'the subject is still listed');
  check(strayRequests.length === 0, `requests left the web server: ${strayRequests.join(' ')}`);
  step('message deleted');
}

let status = 0;
try {
  await run();
  console.log('OK');
} catch (error) {
  status = 1;
  const text = error instanceof CheckFailed ? error.message : (error?.stack ?? String(error));
  console.log(`FAIL: ${text}`);
  const page = context?.pages()[0];
  if (page) {
    await page.screenshot({ path: path.join(settings.artifactsDir, 'webmail-failure.png'),
      fullPage: true, timeout: 5_000 }).catch(() => {});
    console.log(`page at the failure: ${page.url()}`);
  }
} finally {
  clearTimeout(watchdog);
  await closeBrowser();
}
process.exit(status);
