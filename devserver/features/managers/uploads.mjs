// What the font and gift managers' routes share: the caller's right checked before any body is
// read, and a multipart form read under a cap into its text fields and one file.
import { parseMultipart, readBody } from '../attachments.mjs';

export { isStaffUser } from '../admin.mjs';

// Room for the form's own framing and text fields around the file.
const FORM_SLACK = 64 * 1024;

// The signed-in user when `allowed(user)`, else null with 401 or 403 {error} answered.
export function userWith(users, req, res, allowed, refusal) {
  const user = users.fromRequest(req);
  if (!user) {
    res.status(401).json({ error: 'Authentication required' });
    return null;
  }
  if (!allowed(user)) {
    res.status(403).json({ error: refusal });
    return null;
  }
  return user;
}

export const isAdministrator = (u) => !!u.isAdmin;

// {fields, file} of a multipart body whose file part is `fileField`, or null when the body is
// no form. A body over fileMax plus the framing gives {tooLarge: true} without being kept.
export async function readForm(req, fileField, fileMax) {
  if (!/^multipart\/form-data/i.test(req.headers['content-type'] || '')) {
    req.resume();
    return null;
  }
  const body = await readBody(req, fileMax + FORM_SLACK);
  if (!body) return { tooLarge: true };
  const parts = parseMultipart(body, req.headers['content-type']) || [];
  const fields = Object.create(null);
  let file = null;
  for (const p of parts) {
    if (p.name === fileField && p.filename !== undefined) file = { name: p.filename, data: Buffer.from(p.data) };
    else if (typeof p.name === 'string' && p.filename === undefined) fields[p.name] = p.data.toString('utf8');
  }
  return { fields, file, tooLarge: !!file && file.data.length > fileMax };
}
