export const I18N = { "app.title": { en: "Mossglen", fr: "Mossglen", "zh-Hans": "Mossglen" } };

export function tr(key, lang = "en") {
  const entry = I18N[key];
  return entry ? (entry[lang] ?? entry.en) : key;
}
