// The web mail in a real browser: headless chromium, driven through its DevTools pipe, walks
// the pages of /cgi-bin/zenmar.exe the way a person would, and then the way another site would
// like it to.
//
//   node webmail.mjs < SETTINGS_JSON
//
// The settings come on standard input, so that no password shows in the process list; the
// end-to-end scenario writes them, puts the messages into the mailbox beforehand, serves the
// other site and checks the reply's arrival and the mailbox afterwards:
//   baseUrl, entryPath      the web server (loopback only) and the listing's address
//   user, password          the mailbox login, typed into the login form
//   htmlSubject, htmlLine, blockedImage   message 1, an HTML mail: its subject, a line of its
//                           text, and what stands in for its remote picture
//   subject, bodyLine       message 2
//   attachmentName, attachmentFile   its attachment, and a file with the bytes it must have
//   replyTo, replyLine, uploadFile   what the reply form gets
//   otherOrigin             the other site, with /forged-link.html and /forged-form.html
//   artifactsDir            where the screenshots go
// Prints one line per step; on a failed check prints "FAIL: what" and exits with status 1.
// The browser is closed on every path, and a watchdog ends a run that hangs.

import { chromium } from 'playwright-core';
import { mkdtempSync, readFileSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  CheckFailed, STEP_TIMEOUT_MS, check, clickAndLoad, countLine, escapeRegExp, excerpt,
  expectListing, expectLoginForm, expectOwnForms, expectSessionCookie, hasSessionCookie, logIn,
  step,
} from './page_checks.mjs';

const WHOLE_RUN_TIMEOUT_MS = 180_000; // everything, browser start included
const CHROMIUM = '/usr/bin/chromium';
const REFUSED_GET = 'Refused: sending, deleting and logging out take a form of this site (POST)';
const REFUSED_ORIGIN = 'Refused: the request came from a page of another site';

let settings = {};
try {
  settings = JSON.parse(readFileSync(0, 'utf8'));
} catch (error) {
  console.log(`FAIL: no settings on standard input: ${error.message}`);
  process.exit(2);
}
for (const key of ['baseUrl', 'entryPath', 'user', 'password', 'htmlSubject', 'htmlLine',
  'blockedImage', 'subject', 'bodyLine', 'attachmentName', 'attachmentFile', 'replyTo',
  'replyLine', 'uploadFile', 'otherOrigin', 'artifactsDir']) {
  if (typeof settings[key] !== 'string' || settings[key] === '') {
    console.log(`FAIL: setting ${key} is missing`);
    process.exit(2);
  }
}
const front = new URL(settings.baseUrl);
const other = new URL(settings.otherOrigin);
for (const site of [front, other]) {
  if (site.hostname !== '127.0.0.1') {
    console.log(`FAIL: ${site.href} is not the loopback address`);
    process.exit(2);
  }
}
const entryUrl = new URL(settings.entryPath, front).href;
const shot = (name) => path.join(settings.artifactsDir, name);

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

async function startBrowser() {
  step(`starting ${CHROMIUM}`);
  context = await chromium.launchPersistentContext(profileDir, {
    executablePath: CHROMIUM,
    headless: true,
    timeout: STEP_TIMEOUT_MS,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      // No name is ever resolved: the pages and their links use 127.0.0.1 only.
      '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1'],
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
  return context.pages()[0] ?? await context.newPage();
}

// The "View..." button of message `number` of the listing.
function viewButton(page, number) {
  return page.locator(`form[action*="&-msg:${number}&-html&-extract"] input[type=submit]`);
}

// The entry page is the login form; typing the login there lists the mailbox.
async function logInAndList(page) {
  step(`opening ${entryUrl}`);
  const entry = await page.goto(entryUrl, { waitUntil: 'load' });
  check(entry !== null && entry.status() === 200, `entry page: HTTP ${entry?.status()}`);
  await logIn(page, settings, 'log in');
  const count = await countLine(page);
  check(count === 'There are: 2 messages waiting', `listing heading: ${JSON.stringify(count)}`);
  for (const subject of [settings.htmlSubject, settings.subject]) {
    const cell = page.locator('td', { hasText: `Subject: ${subject}` });
    check(await cell.count() === 1, `listing: no row with the subject ${subject}`);
  }
  check(await page.getByRole('button', { name: 'View...', exact: true }).count() === 2,
    'listing: not two View buttons');
  const token = await expectOwnForms(page, front.origin, 'listing');
  await expectSessionCookie(context, page, 'after logging in');
  check(!(await page.content()).includes(settings.password),
    'listing: the page holds the password');
  await page.screenshot({ path: shot('webmail-listing.png'), fullPage: true });
  step('listing shows both messages');
  return token;
}

// The HTML mail: its text and a stand-in for its picture; its form and fields are gone, so
// every form of the page is still one of the page's own.
async function readHtmlMail(page, token) {
  await clickAndLoad(page, viewButton(page, 1), 'View... of the HTML mail');
  await page.getByText(settings.htmlLine).first().waitFor({ state: 'visible' });
  check(await page.getByText(settings.blockedImage).count() === 1,
    `HTML mail: no ${settings.blockedImage}`);
  await expectOwnForms(page, front.origin, 'HTML mail page', token);
  const planted = await page.evaluate(() => ({
    fields: document.querySelectorAll('input[type=password], input[name^=stolen]').length,
    buttons: [...document.querySelectorAll('input[type=submit]')].map((b) => b.value),
    pictures: [...document.images].map((image) => image.src),
  }));
  check(planted.fields === 0, `HTML mail page: ${planted.fields} fields of the mail`);
  check(!planted.buttons.includes('Confirm'), `HTML mail page buttons: ${planted.buttons}`);
  check(planted.pictures.every((src) => src.startsWith('data:') ||
    new URL(src).origin === front.origin), `HTML mail pictures: ${planted.pictures}`);
  await page.screenshot({ path: shot('webmail-html-mail.png'), fullPage: true });
  step('HTML mail shown without its form, fields and remote picture');
}

// Message 2: its text and the link to the extracted attachment, which downloads byte for byte.
async function downloadAttachment(page) {
  const attachmentBytes = readFileSync(settings.attachmentFile);
  await page.goto(entryUrl, { waitUntil: 'load' });
  check(await countLine(page) === 'There are: 2 messages waiting', 'listing again');
  const view = await clickAndLoad(page, viewButton(page, 2), 'View...');
  check(view.url.includes('&-extract'), `View... went to ${view.url}`);
  await page.getByText(settings.bodyLine).first().waitFor({ state: 'visible' });
  // Every view extracts the file again: once its name is taken it gets a numbered one.
  const dot = settings.attachmentName.lastIndexOf('.');
  const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  const named = new RegExp(`^${escape(settings.attachmentName.slice(0, dot))}(-\\d+)?` +
    `${escape(settings.attachmentName.slice(dot))}$`);
  const link = page.getByRole('link', { name: named });
  check(await link.count() === 1, `message page: no link named ${settings.attachmentName}\n` +
    excerpt(view.body));
  const linkName = (await link.textContent()).trim();
  const href = await link.getAttribute('href');
  check(href.includes('&-get:'), `attachment link ${href}`);
  await page.screenshot({ path: shot('webmail-message.png'), fullPage: true });
  step('message page shows the text and the attachment link');

  const [download] = await Promise.all([
    page.waitForEvent('download', { timeout: STEP_TIMEOUT_MS }),
    link.click(),
  ]);
  const failure = await download.failure();
  check(failure === null, `download of ${settings.attachmentName} failed: ${failure}`);
  check(download.suggestedFilename() === linkName,
    `download named ${download.suggestedFilename()}`);
  const got = readFileSync(await download.path());
  check(got.equals(attachmentBytes),
    `downloaded ${got.length} bytes differ from the ${attachmentBytes.length} bytes attached`);
  step(`downloaded ${settings.attachmentName}: ${got.length} bytes, identical`);
}

// The reply form of the message page, with an uploaded file; the result page shows the send
// run's report as green preformatted page text.
async function reply(page, token) {
  const replyPage = await clickAndLoad(page, page.getByRole('button', { name: 'Reply...' }),
    'Reply...');
  const form = page.locator('form[enctype="multipart/form-data"]');
  await form.waitFor({ state: 'attached' });
  check(await form.locator('input[name=zenmar_token]').inputValue() === token,
    'the reply form lacks the session\'s token');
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
}

// Back at the listing (the result page refreshes to it): delete message 2, then log out.
async function deleteAndLogOut(page) {
  await expectListing(page, 'back at the listing', 'There are: 2 messages waiting');
  const deleted = await clickAndLoad(page,
    page.locator('form[action*="&-msg:2&-rm&"] input[type=submit]'), 'Delete');
  check(deleted.url.includes('&-rm'), `Delete went to ${deleted.url}`);
  check(deleted.body.includes('Delete message #2'),
    `delete page lacks "Delete message #2":\n${excerpt(deleted.body)}`);
  await expectListing(page, 'listing after the delete', 'There are: 1 messages waiting');
  check(await page.getByText(settings.subject).count() === 0, 'the subject is still listed');

  const out = await clickAndLoad(page, page.getByRole('button', { name: 'Log out' }), 'Log out');
  check(out.body.includes('You have logged out'), `logout page:\n${excerpt(out.body)}`);
  await expectLoginForm(page, 'after logging out');
  check(!await hasSessionCookie(context), 'the session cookie outlived the logout');
  await page.goto(entryUrl, { waitUntil: 'load' });
  await expectLoginForm(page, 'the listing\'s address after logging out');
  check(strayRequests.length === 0, `requests left the web server: ${strayRequests.join(' ')}`);
}

// Another site's link to the delete (a GET) and its form that posts the delete by itself: the
// browser sends the session cookie with both (SameSite does not tell ports apart), and both
// are refused. The session itself goes on.
async function forgedDeletes(page) {
  await page.goto(entryUrl, { waitUntil: 'load' });
  await logIn(page, settings, 'second log in');
  check(await countLine(page) === 'There are: 1 messages waiting', 'second login: listing');

  await page.goto(new URL('/forged-link.html', other).href, { waitUntil: 'load' });
  const viaLink = await clickAndLoad(page, page.locator('#forged'), 'the other site\'s link');
  check(viaLink.url.includes('&-rm'), `the link went to ${viaLink.url}`);
  check(viaLink.body.includes(REFUSED_GET), `the linked delete:\n${excerpt(viaLink.body)}`);
  step('the other site\'s link: refused');

  const posted = page.waitForResponse((r) => r.request().method() === 'POST' &&
    r.url().includes('&-rm'), { timeout: STEP_TIMEOUT_MS });
  await page.goto(new URL('/forged-form.html', other).href, { waitUntil: 'commit' });
  const viaForm = await posted;
  const sentHeaders = await viaForm.request().allHeaders();
  check((sentHeaders.cookie ?? '').includes('zenmar_session='),
    'the forged form went without the session cookie: nothing was tried');
  check(sentHeaders.origin === other.origin, `the forged form's Origin: ${sentHeaders.origin}`);
  const refusal = await viaForm.text();
  check(refusal.includes(REFUSED_ORIGIN), `the forged form's delete:\n${excerpt(refusal)}`);
  await page.waitForLoadState('load');
  await page.screenshot({ path: shot('webmail-forged-form.png'), fullPage: true });
  step('the other site\'s form: refused');

  await page.goto(entryUrl, { waitUntil: 'load' });
  check(await countLine(page) === 'There are: 1 messages waiting', 'listing after the forgeries');
}

async function run() {
  mkdirSync(settings.artifactsDir, { recursive: true });
  const page = await startBrowser();
  const token = await logInAndList(page);
  await readHtmlMail(page, token);
  check(strayRequests.length === 0, `requests left the web server: ${strayRequests.join(' ')}`);
  await downloadAttachment(page);
  await reply(page, token);
  await deleteAndLogOut(page);
  await forgedDeletes(page);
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
