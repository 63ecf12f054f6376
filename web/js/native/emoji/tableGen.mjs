// Writes emojiTable.js, the client's standard emoji keyword table, at build time: the rows below
// in their order with each name as the first keyword, the rows whose words matter given in full,
// and the other rows' further words taken from npm emojilib. Nothing of emojilib ships: only the
// table this writes.
//   node web/js/native/emoji/tableGen.mjs   (web/build.mjs runs it too)
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const TABLE_FILE = path.join(here, 'emojiTable.js');

// Every row as its emoji and its name, in table order.
const ROWS = `
  😀 grinning, 😁 beaming, 😂 joy, 🤣 rofl, 😃 smiley, 😄 smile, 😅 sweat, 😆 laughing, 😉 wink,
  😊 blush, 😋 yummy, 😎 cool, 😍 heart, 🥰 loving, 😘 kiss, 🙂 slight, 🤗 hug, 🤩 starstruck,
  🤔 thinking, 😐 neutral, 🙄 eye, 😏 smirk, 😣 persevere, 😥 sad, 😮 open, 😯 hushed, 😴 sleeping,
  😛 tongue, 😜 wink, 😝 squinting, 😒 unamused, 😔 pensive, 🙃 upside, 😲 astonished, 😤 triumph,
  😭 crying, 😢 cry, 😱 scream, 🥺 pleading, 😠 angry, 😡 rage, 🤬 cursing, 😈 devil, 💀 skull,
  💩 poop, 🤡 clown, 👻 ghost, 😺 cat, 😸 cat, 🫠 melting, 🫣 peeking, 🫢 hand, 🫥 dotted, 🫤 diagonal,
  🥹 holding, 🥲 smile, 😶‍🌫️ face, 🤭 giggling, 🫡 salute, 🤫 shush, 🤥 lying, 😬 grimace,
  🫨 shaking, 😵 dizzy, 😵‍💫 face, 🥴 woozy, 😮‍💨 exhale, 🥱 yawn, 😇 angel, 🤠 cowboy, 🤑 money,
  🤓 nerd, 👿 devil, 🫶 heart, 🤧 sneeze, 😷 mask, 🤒 thermometer, 🤕 bandage, 💅 nail, 👋 wave,
  🤚 raised, ✋ hand, 🖖 vulcan, 👌 ok, 🤌 pinched, ✌️ peace, 🤞 crossed, 🤟 love, 🤘 rock, 🤙 call,
  👈 point, 👉 point, 👆 point, 👇 point, ☝️ index, 👍 thumbs, 👎 thumbs, ✊ fist, 👊 punch, 🤛 left,
  🤜 right, 👏 clap, 🙌 raising, 🤝 handshake, 🙏 pray, 💪 strong, 💃 dancer, 🕺 man, 🤳 selfie,
  🖕 middle, 🫰 pinch, 🫳 palm, 🫴 palm, 👐 open, 🤲 palms, 🫱 right, 🫲 left, 🤷 shrug, 🤦 facepalm,
  🙇 bow, 💁 info, 🙆 ok, 🙅 no, 🙋 raising, 🧏 deaf, 🐶 dog, 🐱 cat, 🐭 mouse, 🐹 hamster, 🐰 rabbit,
  🦊 fox, 🐻 bear, 🐼 panda, 🐨 koala, 🐯 tiger, 🦁 lion, 🐮 cow, 🐷 pig, 🐸 frog, 🐔 chicken,
  🐧 penguin, 🐦 bird, 🦆 duck, 🦅 eagle, 🦉 owl, 🐺 wolf, 🐴 horse, 🦄 unicorn, 🐝 bee, 🦋 butterfly,
  🐌 snail, 🐞 ladybug, 🐢 turtle, 🐍 snake, 🐙 octopus, 🐬 dolphin, 🐳 whale, 🦈 shark, 🐊 crocodile,
  🦖 trex, 🦕 dinosaur, 🍎 apple, 🍐 pear, 🍊 orange, 🍋 lemon, 🍌 banana, 🍉 watermelon, 🍇 grapes,
  🍓 strawberry, 🍒 cherry, 🍑 peach, 🍍 pineapple, 🍕 pizza, 🍔 burger, 🍟 fries, 🌭 hotdog,
  🍿 popcorn, 🧁 cupcake, 🍩 donut, 🍪 cookie, 🍰 cake, 🎂 birthday, 🧀 cheese, 🥚 egg, 🥓 bacon,
  🌮 taco, 🍜 noodles, 🍝 spaghetti, 🍣 sushi, ☕ coffee, 🍺 beer, 🍷 wine, 🍾 champagne, ⚽ soccer,
  🏀 basketball, 🏈 football, 🎮 gaming, 🕹️ joystick, 🎲 dice, 🧩 puzzle, 🎯 bullseye, 🎨 art,
  🎵 music, 🎸 guitar, 🏆 trophy, 🎧 headphones, 🎤 microphone, 🚗 car, 🚀 rocket, ✈️ airplane,
  🏠 house, 🏰 castle, 🌊 wave, 🌅 sunrise, 🌍 globe, 🌈 rainbow, ❤️ red, 🧡 orange, 💛 yellow,
  💚 green, 💙 blue, 💜 purple, 🖤 black, 🤍 white, 💔 broken, ✨ sparkles, ⭐ star, 🔥 fire, 💯 hundred,
  ✅ check, ❌ cross, ❗ exclamation, ❓ question, ❕ white, ❔ white, ‼️ double, ⁉️ exclamation, 💤 sleep,
  ⚠️ warning, ⚡ lightning, ☀️ sun, 🌙 moon, ❄️ snowflake, 🌪️ tornado, 🔴 red, 🔵 blue, 🟢 green,
  🟡 yellow, 🟠 orange, 🟣 purple, ⚫ black, ⚪ white, ™️ trademark, #️⃣ hash, *️⃣ asterisk, 🙈 see,
  🙉 hear, 🙊 speak, 👀 eyes, 👅 tongue, 👄 mouth, 💋 kiss, 🧠 brain, 🦷 tooth, 🦴 bone, ☠️ skull,
  👽 alien, 🤖 robot, 🎃 jack, 📱 phone, 💻 laptop, 📷 camera, 📚 books, 📝 memo, 🔑 key, 🔒 lock,
  💎 gem, 🎁 gift, 🔔 bell, 💰 money, 🔨 hammer
`;

// Rows whose whole keyword text is fixed.
const FIXED = new Map([
  ['\u{1F602}', 'joy tears laughing lol'],
  ['\u{1F609}', 'wink'],
  ['\u{1F61C}', 'wink tongue crazy'],
  ['\u{1F636}\u200D\u{1F32B}\uFE0F', 'face in clouds'],
  ['\u{1F44D}', 'thumbs up like good yes'],
  ['\u{1F44E}', 'thumbs down dislike bad no'],
  ['\u2764\uFE0F', 'red heart love'],
  ['\u{1F525}', 'fire hot lit'],
  ['\u{1F4AF}', 'hundred perfect'],
  ['#\uFE0F\u20E3', 'hash number sign'],
  ['\u{1F383}', 'jack o lantern pumpkin halloween'],
]);

// Words that find nothing useful on their own.
const STOP = new Set(['a', 'an', 'and', 'at', 'by', 'for', 'in', 'of', 'on', 'or', 'the', 'to', 'with', 'button']);
const MAX_EXTRA = 12;

export function tableRows() {
  return ROWS.trim().split(/,\s*/).map((item) => {
    const at = item.lastIndexOf(' ');
    return [item.slice(0, at), item.slice(at + 1)];
  });
}

function libraryWords(lib, emoji) {
  const bare = emoji.replace(/\uFE0F/g, '');
  const list = lib[emoji] || lib[bare] || lib[`${bare}\uFE0F`] || [];
  const words = [];
  for (const entry of list) {
    for (const w of String(entry).toLowerCase().split(/[\s_-]+/)) {
      if (/^[a-z]+$/.test(w) && !STOP.has(w)) words.push(w);
    }
  }
  return words;
}

// [[emoji, keyword text], ...] in table order.
export function buildTable(lib) {
  return tableRows().map(([emoji, name]) => {
    if (FIXED.has(emoji)) return [emoji, FIXED.get(emoji)];
    const words = [name];
    for (const w of libraryWords(lib, emoji)) {
      if (words.length > MAX_EXTRA) break;
      if (!words.includes(w)) words.push(w);
    }
    return [emoji, words.join(' ')];
  });
}

const hex = (emoji) => [...emoji].map((c) => {
  const cp = c.codePointAt(0);
  return cp < 0x80 ? c : cp > 0xffff ? `\\u{${cp.toString(16).toUpperCase()}}` : `\\u${cp.toString(16).toUpperCase().padStart(4, '0')}`;
}).join('');

export function tableSource(table) {
  const rows = table.map(([emoji, words]) => `  ['${hex(emoji)}', '${words}'],`).join('\n');
  return `// Generated by tableGen.mjs (web/build.mjs runs it): the standard emoji keyword table, one\n`
    + `// [emoji, lower-case keywords] row each in table order, the first keyword the emoji's name.\n`
    + `export const emojiKeywords = Object.freeze([\n${rows}\n].map((row) => Object.freeze(row)));\n`;
}

export function loadLibrary() {
  return createRequire(import.meta.url)('emojilib');
}

// Writes the table module when its text changed; answers the text.
export function writeEmojiTable(file = TABLE_FILE) {
  const text = tableSource(buildTable(loadLibrary()));
  if (!fs.existsSync(file) || fs.readFileSync(file, 'utf8') !== text) fs.writeFileSync(file, text);
  return text;
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) writeEmojiTable();
