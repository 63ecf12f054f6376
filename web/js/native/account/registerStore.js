// The registration form's rules, without the page: the first failing rule of a filled form and
// the live checks' messages.

export const EXAMPLE_EMAIL = 'name@example.com';

// Lowercase letters and digits, "_" and "-" inside only.
export const USERNAME_RULE = /^[a-z0-9](?:[a-z0-9_-]*[a-z0-9])?$/;
export const EMAIL_RULE = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/;

export const USERNAME_RULE_TEXT = 'Lowercase letters, numbers, underscores, and hyphens only (underscores/hyphens can\'t be first or last).';
export const EMAIL_RULE_TEXT = `Please enter a valid email address, e.g. ${EXAMPLE_EMAIL}`;
export const AGE_LOW_TEXT = 'You must be at least 18 years old to register.';
export const AGE_HIGH_TEXT = 'Age must be 120 or under.';
export const MISMATCH_TEXT = 'Passwords do not match.';
// The live check's message for a typed user name before the server is asked, or null.
export function usernameShapeError(name) {
  if (name.length < 5) return 'Must be at least 5 characters.';
  if (name.length > 26) return 'Must be 26 characters or fewer.';
  if (!USERNAME_RULE.test(name)) return USERNAME_RULE_TEXT;
  return null;
}

// The live check's message for a typed age, or null.
export function ageError(text) {
  const age = Number(text);
  if (age < 18) return AGE_LOW_TEXT;
  if (age > 120) return AGE_HIGH_TEXT;
  return null;
}

// The first failing rule of the form, as [input id, message], or null.
export function registrationError(v) {
  if (!v.username) return ['reg-username', 'Username is required.'];
  if (v.username.length < 5) return ['reg-username', 'Username must be at least 5 characters.'];
  if (v.username.length > 26) return ['reg-username', 'Username must be 26 characters or fewer.'];
  if (!USERNAME_RULE.test(v.username)) return ['reg-username', USERNAME_RULE_TEXT];
  if (!v.email) return ['reg-email', 'Email is required.'];
  if (!EMAIL_RULE.test(v.email)) return ['reg-email', EMAIL_RULE_TEXT];
  if (!v.age.trim()) return ['reg-age', 'Age is required.'];
  if (Number(v.age) < 18) return ['reg-age', AGE_LOW_TEXT];
  if (Number(v.age) > 120) return ['reg-age', AGE_HIGH_TEXT];
  if (!v.password) return ['reg-password', 'Password is required.'];
  if (v.password.length < 8) return ['reg-password', 'Password must contain at least 8 characters.'];
  if (v.password.length > 128) return ['reg-password', 'Password must be 128 characters or fewer.'];
  if (!v.confirm) return ['reg-confirm', 'Please confirm your password.'];
  if (v.confirm !== v.password) return ['reg-confirm', MISMATCH_TEXT];
  return null;
}

