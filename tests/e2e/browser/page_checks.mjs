// What webmail.mjs checks on the web mail's pages, and the steps it takes on them.

export const STEP_TIMEOUT_MS = 30_000;   // one click, one page load, one selector
export const LOGIN_QUERY = '?-cgi:-host:127.0.0.1&-post&-html&-br';

export class CheckFailed extends Error {}

export function check(condition, what) {
  if (!condition) throw new CheckFailed(what);
}

export function step(text) {
  console.log(`step: ${text}`);
}

export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function excerpt(text, limit = 1500) {
  return text.length > limit ? `${text.slice(0, limit)}...` : text;
}

// The page of the listing: the program with the listing's options, never a delete.
export function isListing(url) {
  const u = new URL(url);
  return u.pathname === '/cgi-bin/zenmar.exe' && u.search.endsWith('&-html&-br') &&
    !u.search.includes('&-rm');
}

// Clicks a submit button or link and waits until the page it leads to has loaded; returns the
// body of that page's response as the server sent it.
export async function clickAndLoad(page, locator, what) {
  const [response] = await Promise.all([
    page.waitForNavigation({ waitUntil: 'load', timeout: STEP_TIMEOUT_MS }),
    locator.click({ timeout: STEP_TIMEOUT_MS }),
  ]);
  check(response !== null, `${what}: no page came`);
  check(response.status() === 200, `${what}: HTTP ${response.status()} for ${response.url()}`);
  return { url: response.url(), body: await response.text() };
}

// The count line of a mailbox page ("There are: ..."), or null on a page without one.
export async function countLine(page) {
  const heading = page.locator('h3');
  if (await heading.count() === 0) return null;
  return (await heading.first().textContent()).trim();
}

export async function expectListing(page, what, count) {
  // The result and delete pages send the browser back to the listing by themselves.
  await page.waitForURL(isListing, { waitUntil: 'load', timeout: STEP_TIMEOUT_MS });
  const line = await countLine(page);
  check(line === count, `${what}: ${JSON.stringify(line)}, expected ${JSON.stringify(count)}`);
  step(`${what}: ${line}`);
}

// The forms of the page as the browser parsed them: where they post and their fields. The
// attribute is read, not the property: a field named "action" would stand in for that.
function formsOf(page) {
  return page.evaluate(() => [...document.forms].map((form) => ({
    action: new URL(form.getAttribute('action') ?? '', document.baseURI).href,
    method: (form.getAttribute('method') ?? 'get').toLowerCase(),
    fields: [...form.elements].map((field) => field.getAttribute('name')).filter(Boolean),
    token: form.querySelector('input[name=zenmar_token]')?.value ?? null,
  })));
}

// The login page: one form, posting user and password to the listing, and no mailbox.
export async function expectLoginForm(page, what) {
  const forms = await formsOf(page);
  check(forms.length === 1, `${what}: ${forms.length} forms, expected the login form`);
  const [form] = forms;
  const target = new URL(form.action);
  check(target.pathname === '/cgi-bin/zenmar.exe' && decodeURIComponent(target.search) ===
    LOGIN_QUERY && form.method === 'post', `${what}: the form posts to ${form.action}`);
  check(form.fields.includes('zenmar_user') && form.fields.includes('zenmar_pass'),
    `${what}: the form's fields are ${form.fields.join(' ')}`);
  check(await countLine(page) === null, `${what}: a mailbox is shown`);
  step(`${what}: the login form`);
}

// Types the login into the login form and sends it; the answer must not hold the password.
export async function logIn(page, settings, what) {
  await expectLoginForm(page, what);
  await page.locator('input[name=zenmar_user]').pressSequentially(settings.user);
  await page.locator('input[name=zenmar_pass]').pressSequentially(settings.password);
  const answer = await clickAndLoad(page, page.getByRole('button', { name: 'Log in' }), what);
  check(!answer.body.includes(settings.password), `${what}: the answer holds the password`);
  return answer;
}

// Every form of a session's page posts to the program on the web mail's own origin and carries
// the session's token (the same in all); returns that token.
export async function expectOwnForms(page, origin, what, token = null) {
  const forms = await formsOf(page);
  check(forms.length > 0, `${what}: no forms`);
  for (const form of forms) {
    const target = new URL(form.action);
    check(target.origin === origin && target.pathname === '/cgi-bin/zenmar.exe' &&
      form.method === 'post', `${what}: a form posts to ${form.action} (${form.method})`);
    check(form.token !== null && form.token.length >= 16,
      `${what}: the form to ${form.action} has no token`);
    check(form.token === (token ?? forms[0].token), `${what}: the forms' tokens differ`);
  }
  return forms[0].token;
}

// The session cookie: one, for the program's path, out of reach of the page's scripts.
export async function expectSessionCookie(context, page, what) {
  const cookies = (await context.cookies()).filter((c) => c.name === 'zenmar_session');
  check(cookies.length === 1, `${what}: ${cookies.length} session cookies`);
  const [cookie] = cookies;
  check(cookie.httpOnly && cookie.sameSite === 'Strict' && cookie.path === '/cgi-bin/' &&
    cookie.domain === '127.0.0.1', `${what}: the cookie ${JSON.stringify(cookie)}`);
  check(await page.evaluate(() => document.cookie) === '',
    `${what}: the page's scripts see a cookie`);
}

export async function hasSessionCookie(context) {
  return (await context.cookies()).some((c) => c.name === 'zenmar_session');
}
