// The page's copy in English, French and Simplified Chinese, and the tooltip lookup.
// English is the source language; the markup carries the same English beside each key.
// Loading this module declares its tables and runs nothing else.
//
// Each entry holds one arm per language code. The French arm carries `reviewed` (whether a
// reviewer has read it); the Chinese arm carries `reviewed` as "bt" (confirmed by a blind
// back-translation) or "mt" (not yet confirmed). No page code reads those editorial fields.
//
// Typography: characters are stored as themselves; the invisible ones are written as escapes
// so that they can be seen here: \u00A0 no-break space (French punctuation, numbers and units,
// the LFO arrows), \u200A hair space (the keyboard letters).

export const LANGUAGES = Object.freeze(["en", "fr", "zh-Hans"]);

// Freezes a table, its entries and their arms, so that no page code can alter the copy.
function freezeTable(table) {
  for (const entry of Object.values(table)) {
    for (const arm of Object.values(entry)) Object.freeze(arm);
    Object.freeze(entry);
  }
  return Object.freeze(table);
}

// The computer keys of the on-screen keyboard, the same in every language and in the markup.
const KEY_RUN = "A\u200AS\u200AD\u200AF\u200AG\u200AH\u200AJ\u200AK · W\u200AE\u200AT\u200AY\u200AU";

// Tooltips: title `t` and body `b`, filed under the parameter ID or the anchor's key.
export const I18N = freezeTable({
  // ---- Settings ----
  "gear-btn": {
    en: {
      t: "Settings",
      b: "Choose the language of the interface and switch this hover help off or on. The language is remembered with the session; the help switch is remembered on this computer.",
    },
    fr: {
      t: "Réglages",
      b: "Choisissez la langue de l’interface et activez ou désactivez ces infobulles. La langue est enregistrée avec la session\u00A0; le choix des infobulles est mémorisé sur cet ordinateur.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "设置",
      b: "选择界面语言，并开启或关闭悬停帮助。语言随会话一起保存；帮助开关保存在这台电脑上。",
      reviewed: "mt",
    },
  },
  "lang-select": {
    en: {
      t: "Language",
      b: "The language of the labels on this page and of this hover help. Value readouts and the six drop-down menus stay in English.",
    },
    fr: {
      t: "Langue",
      b: "La langue des libellés de cette page et de ces infobulles. Les valeurs affichées et les six menus déroulants restent en anglais.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "语言",
      b: "本页标签和悬停帮助所用的语言。数值显示和六个下拉菜单始终保持英文。",
      reviewed: "mt",
    },
  },
  "help-toggle": {
    en: {
      t: "Hover help",
      b: "Turns these hover explanations off or back on. The switch is remembered on this computer rather than in the session, so it follows you from one project to the next.",
    },
    fr: {
      t: "Infobulles",
      b: "Désactive ces explications au survol, ou les réactive. Le choix est mémorisé sur cet ordinateur et non dans la session\u00A0: il vous suit d’un projet à l’autre.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "悬停帮助",
      b: "关闭或重新开启这些悬停说明。该开关保存在这台电脑上，而不是保存在会话中，因此会从一个工程沿用到下一个工程。",
      reviewed: "mt",
    },
  },

  // ---- Oscillators ----
  oscWave: {
    en: {
      t: "Oscillator Wave",
      b: "The shape of the main oscillator. Saw is the brightest, with every harmonic; Square sounds hollow, with odd harmonics only; Triangle is soft and Sine is pure, a single tone with no harmonics.",
    },
    fr: {
      t: "Forme d’onde de l’oscillateur",
      b: "La forme de l’oscillateur principal. Avec Saw, le son est le plus brillant, avec tous les harmoniques\u00A0; avec Square, il est creux, avec les seuls harmoniques impairs\u00A0; avec Triangle, il est doux\u00A0; avec Sine, il est pur\u00A0: un son unique, sans harmoniques.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振荡器波形",
      b: "主振荡器的波形。Saw 最明亮，包含全部谐波；Square 听起来空洞，只含奇次谐波；Triangle 柔和；Sine 纯净，只有单一的音，没有谐波。",
      reviewed: "mt",
    },
  },
  subLevel: {
    en: {
      t: "Sub Oscillator",
      b: "A square wave one octave below the note. It adds weight and body underneath, the classic trick for basses.",
    },
    fr: {
      t: "Sous-oscillateur",
      b: "Une onde carrée jouée une octave sous la note, qui ajoute du poids et du corps par en dessous\u00A0: l’astuce classique pour les basses.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "副振荡器",
      b: "比音符低一个八度的方波，在下方增添厚度和分量，是做贝斯音色的经典手法。",
      reviewed: "mt",
    },
  },
  noiseLevel: {
    en: {
      t: "Noise",
      b: "White noise, every frequency at once. Sent through the filter it shows the filter's shape plainly, or adds breath and air to a sound.",
    },
    fr: {
      t: "Bruit",
      b: "Du bruit blanc, toutes les fréquences à la fois. Passé dans le filtre, il en révèle nettement la forme, ou ajoute du souffle à un son.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "噪声",
      b: "白噪声，同时包含所有频率。经过滤波器后，它能清楚地显出滤波器的形状，也能为声音加入气息感。",
      reviewed: "mt",
    },
  },
  pulseWidth: {
    en: {
      t: "Pulse Width",
      b: "How long the Square stays high in each cycle. 50% is the hollow square; narrower settings add even harmonics and a nasal edge. It applies to a Square on either oscillator, and swept by the LFO it becomes PWM.",
    },
    fr: {
      t: "Largeur d’impulsion",
      b: "La part de chaque cycle pendant laquelle le Square reste en position haute. À 50\u00A0%, c’est le carré creux\u00A0; une impulsion plus étroite ajoute des harmoniques pairs et un timbre nasillard. Le réglage vaut pour un Square sur l’un ou l’autre oscillateur\u00A0; balayée par le LFO, la largeur donne le PWM.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "脉冲宽度",
      b: "Square 在每个周期中保持高电平的时长。50% 是空洞的方波；越窄，偶次谐波越多，音色越带鼻音。它作用于任一振荡器上的 Square；由 LFO 扫动时就是 PWM。",
      reviewed: "mt",
    },
  },
  osc2Wave: {
    en: {
      t: "Oscillator 2 Wave",
      b: "The second oscillator offers the same four shapes, with its own Coarse, Fine and Level. It stays silent until its Level comes up.",
    },
    fr: {
      t: "Forme d’onde de l’oscillateur 2",
      b: "Le second oscillateur propose les quatre mêmes formes, avec ses propres réglages Grossier, Fin et Niveau. Il reste muet tant que son Niveau n’est pas monté.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振荡器 2 波形",
      b: "第二个振荡器提供同样的四种波形，并有自己的粗调、微调和电平。电平升起之前它不发声。",
      reviewed: "mt",
    },
  },
  osc2Coarse: {
    en: {
      t: "Oscillator 2 Coarse",
      b: "Transposes oscillator 2 in whole semitones, from −24 to +24. +12 is an octave up and +7 a fifth; leave it at 0 to detune with Fine.",
    },
    fr: {
      t: "Accord grossier de l’oscillateur 2",
      b: "Transpose l’oscillateur 2 par demi-tons entiers, de −24 à +24. +12 donne l’octave supérieure et +7 une quinte\u00A0; laissez-le à 0 pour le désaccorder avec le réglage Fin.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振荡器 2 粗调",
      b: "以整半音为单位移调振荡器 2，范围 −24 到 +24。+12 为高一个八度，+7 为高纯五度；保持 0，再用微调来失谐。",
      reviewed: "mt",
    },
  },
  osc2Fine: {
    en: {
      t: "Oscillator 2 Fine",
      b: "Fine tuning in cents, ±50. A few cents against Osc 1 beat slowly and thicken the sound; more cents beat faster.",
    },
    fr: {
      t: "Accord fin de l’oscillateur 2",
      b: "Accord fin en cents, ±50. Quelques cents d’écart avec l’Osc 1 produisent des battements lents qui épaississent le son\u00A0; un écart plus grand donne des battements plus rapides.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振荡器 2 微调",
      b: "以音分为单位的微调，±50。与振荡器 1 相差几个音分会产生缓慢的拍频，让声音更饱满；相差越多，拍得越快。",
      reviewed: "mt",
    },
  },
  osc2Level: {
    en: {
      t: "Oscillator 2 Level",
      b: "How loud oscillator 2 is. At 0 only one oscillator sounds; at 100% it is as loud as Osc 1.",
    },
    fr: {
      t: "Niveau de l’oscillateur 2",
      b: "Le volume de l’oscillateur 2. À 0, un seul oscillateur sonne\u00A0; à 100\u00A0%, il est aussi fort que l’Osc 1.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振荡器 2 电平",
      b: "振荡器 2 的音量。为 0 时只有一个振荡器发声；为 100% 时与振荡器 1 一样响。",
      reviewed: "mt",
    },
  },

  // ---- Filter ----
  filterType: {
    en: {
      t: "Filter Type",
      b: "Which side of the cutoff passes. Low-pass keeps the lows, High-pass the highs, Band-pass a band around the cutoff, and Notch removes that band.",
    },
    fr: {
      t: "Type de filtre",
      b: "Le côté de la fréquence de coupure que le filtre laisse passer. Low-pass garde les graves, High-pass les aigus, Band-pass une bande autour de la coupure, et Notch retire cette bande.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "滤波器类型",
      b: "决定截止频率哪一侧的声音通过。Low-pass 保留低频，High-pass 保留高频，Band-pass 保留截止频率附近的一段频带，Notch 则去掉这段频带。",
      reviewed: "mt",
    },
  },
  filterSlope: {
    en: {
      t: "Filter Slope (poles)",
      b: "How steeply the filter cuts beyond the cutoff. 6 dB/oct is one pole and gentle, 12 dB/oct two poles, 24 dB/oct four poles and steep.",
    },
    fr: {
      t: "Pente du filtre (pôles)",
      b: "La raideur avec laquelle le filtre coupe au-delà de la fréquence de coupure. 6\u00A0dB/oct, c’est un pôle, en douceur\u00A0; 12\u00A0dB/oct, deux pôles\u00A0; 24\u00A0dB/oct, quatre pôles, une pente raide.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "滤波器斜率（极点）",
      b: "截止频率之外衰减得有多陡。6 dB/oct 为 1 个极点，较平缓；12 dB/oct 为 2 个极点；24 dB/oct 为 4 个极点，十分陡峭。",
      reviewed: "mt",
    },
  },
  cutoff: {
    en: {
      t: "Cutoff Frequency",
      b: "The corner where the filter starts working. Lower it and watch the spectrum bars above the curve fall away — that's harmonics being removed, the heart of subtractive synthesis.",
    },
    fr: {
      t: "Fréquence de coupure",
      b: "Le coude où le filtre commence à agir. Abaissez-le et regardez les barres du spectre au-dessus de la courbe disparaître — ce sont des harmoniques qui sont retirés, le cœur de la synthèse soustractive.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "截止频率",
      b: "滤波器开始起作用的拐点。把它调低，看着曲线上方的频谱条纷纷落下 —— 那就是正在被去掉的谐波，减法合成的核心。",
      reviewed: "mt",
    },
  },
  resonance: {
    en: {
      t: "Resonance",
      b: "Boosts a peak right at the cutoff, giving the filter a vocal, whistling edge. Pushed far, the filter rings on its own and self-oscillates as a sine.",
    },
    fr: {
      t: "Résonance",
      b: "Accentue un pic juste à la fréquence de coupure, ce qui donne au filtre un timbre sifflant, presque vocal. Poussée loin, elle fait sonner le filtre de lui-même\u00A0: il auto-oscille en sinusoïde.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "共振",
      b: "在截止频率处提升出一个峰，让滤波器带上哨音般、近似人声的色彩。推到很高时，滤波器会自己鸣响，自激振荡出正弦波。",
      reviewed: "mt",
    },
  },
  filterEnvAmount: {
    en: {
      t: "Filter Env Amount",
      b: "How far and in which direction the filter envelope sweeps the cutoff. Positive values open the filter, negative values close it; at zero the envelope does nothing.",
    },
    fr: {
      t: "Profondeur de l’enveloppe de filtre",
      b: "L’ampleur et le sens du balayage de la coupure par l’enveloppe de filtre. Les valeurs positives ouvrent le filtre, les valeurs négatives le ferment\u00A0; à zéro, l’enveloppe n’a aucun effet.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "滤波包络量",
      b: "滤波包络扫动截止频率的幅度和方向。正值打开滤波器，负值关闭滤波器；为零时包络不起作用。",
      reviewed: "mt",
    },
  },
  keyTrack: {
    en: {
      t: "Key Tracking",
      b: "Lets the cutoff follow the note you play. At 100% the filter tracks the keyboard one octave per octave, so high notes stay as bright as low ones.",
    },
    fr: {
      t: "Suivi de clavier",
      b: "La fréquence de coupure suit la note jouée. À 100\u00A0%, le filtre suit le clavier octave pour octave\u00A0: les notes aiguës restent aussi brillantes que les graves.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "键盘跟踪",
      b: "让截止频率跟随所弹的音符。为 100% 时，滤波器随键盘逐个八度同步移动，高音与低音一样明亮。",
      reviewed: "mt",
    },
  },
  velToFilter: {
    en: {
      t: "Velocity → Filter",
      b: "How much playing strength scales the filter envelope's depth. At 0 every note gets the full amount; at 100% soft notes barely open the filter.",
    },
    fr: {
      t: "Vélocité → filtre",
      b: "La part de la profondeur de l’enveloppe de filtre qui dépend de la force du jeu. À 0, chaque note reçoit toute la profondeur\u00A0; à 100\u00A0%, les notes jouées doucement ouvrent à peine le filtre.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "力度 → 滤波",
      b: "演奏力度对滤波包络深度的影响程度。为 0 时每个音符都获得完整的包络量；为 100% 时，轻弹的音符几乎打不开滤波器。",
      reviewed: "mt",
    },
  },

  // ---- Envelopes ----
  filterAttack: {
    en: { t: "Filter Attack", b: "How long the filter envelope takes to rise to its peak after a note starts." },
    fr: {
      t: "Attaque du filtre",
      b: "Le temps que met l’enveloppe de filtre pour monter jusqu’à son maximum après le début d’une note.",
      reviewed: false,
    },
    "zh-Hans": { t: "滤波起音", b: "音符开始后，滤波包络升到峰值所需的时间。", reviewed: "mt" },
  },
  filterDecay: {
    en: { t: "Filter Decay", b: "How long the filter envelope takes to fall from its peak to the sustain level." },
    fr: {
      t: "Déclin du filtre",
      b: "Le temps que met l’enveloppe de filtre pour redescendre de son maximum au niveau de maintien.",
      reviewed: false,
    },
    "zh-Hans": { t: "滤波衰减", b: "滤波包络从峰值回落到延音电平所需的时间。", reviewed: "mt" },
  },
  filterSustain: {
    en: { t: "Filter Sustain", b: "The level of the filter sweep held for as long as the key is down." },
    fr: {
      t: "Maintien du filtre",
      b: "Le niveau du balayage de filtre tenu tant que la touche reste enfoncée.",
      reviewed: false,
    },
    "zh-Hans": { t: "滤波延音", b: "按住琴键期间，滤波扫频保持的电平。", reviewed: "mt" },
  },
  filterRelease: {
    en: { t: "Filter Release", b: "How long the filter envelope takes to fall back after the key is released." },
    fr: {
      t: "Relâchement du filtre",
      b: "Le temps que met l’enveloppe de filtre pour retomber après le relâchement de la touche.",
      reviewed: false,
    },
    "zh-Hans": { t: "滤波释音", b: "松开琴键后，滤波包络回落所需的时间。", reviewed: "mt" },
  },
  ampAttack: {
    en: {
      t: "Amp Attack",
      b: "How long the loudness takes to rise after a note starts. Short is percussive; long makes the sound swell in.",
    },
    fr: {
      t: "Attaque de l’ampli",
      b: "Le temps que met le volume pour monter après le début d’une note. Une attaque courte rend le son percussif\u00A0; une attaque longue le fait enfler peu à peu.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振幅起音",
      b: "音符开始后，响度上升所需的时间。短则有打击感，长则声音缓缓涌起。",
      reviewed: "mt",
    },
  },
  ampDecay: {
    en: { t: "Amp Decay", b: "How long the loudness takes to fall from its peak to the sustain level." },
    fr: {
      t: "Déclin de l’ampli",
      b: "Le temps que met le volume pour redescendre de son maximum au niveau de maintien.",
      reviewed: false,
    },
    "zh-Hans": { t: "振幅衰减", b: "响度从峰值回落到延音电平所需的时间。", reviewed: "mt" },
  },
  ampSustain: {
    en: { t: "Amp Sustain", b: "The loudness held for as long as the key is down." },
    fr: { t: "Maintien de l’ampli", b: "Le volume tenu tant que la touche reste enfoncée.", reviewed: false },
    "zh-Hans": { t: "振幅延音", b: "按住琴键期间保持的响度。", reviewed: "mt" },
  },
  ampRelease: {
    en: {
      t: "Amp Release",
      b: "How long the sound fades after the key is released, which also sets how long the voice keeps ringing.",
    },
    fr: {
      t: "Relâchement de l’ampli",
      b: "La durée du fondu après le relâchement de la touche, qui fixe aussi combien de temps la voix continue de sonner.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振幅释音",
      b: "松开琴键后声音淡出的时间，也决定了该声部还会鸣响多久。",
      reviewed: "mt",
    },
  },

  // ---- LFO ----
  lfoShape: {
    en: {
      t: "LFO Shape",
      b: "The shape of the LFO's movement. Triangle glides up and down, Square jumps between two values, Saw falls and then snaps back, and S&H holds a new random level each cycle.",
    },
    fr: {
      t: "Forme du LFO",
      b: "La forme du mouvement du LFO. Triangle monte et descend en douceur, Square saute entre deux valeurs, Saw descend puis revient d’un coup, et S&H tient un nouveau niveau aléatoire à chaque cycle.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "LFO 形状",
      b: "LFO 运动的形状。Triangle 平滑地上下起伏，Square 在两个值之间跳变，Saw 先下降再骤然跳回，S&H 则每个周期保持一个新的随机电平。",
      reviewed: "mt",
    },
  },
  lfoRate: {
    en: {
      t: "LFO Rate",
      b: "How fast the LFO moves, in hertz: about 5–7 Hz for vibrato, 0.1–1 Hz for a slow sweep, 2–4 Hz for a wobble. There is one LFO for the whole instrument, running free of the keyboard.",
    },
    fr: {
      t: "Vitesse du LFO",
      b: "La vitesse du LFO, en hertz\u00A0: environ 5 à 7\u00A0Hz pour un vibrato, 0,1 à 1\u00A0Hz pour un balayage lent, 2 à 4\u00A0Hz pour un effet wobble. Un seul LFO sert tout l’instrument et tourne librement, indépendamment du clavier.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "LFO 速率",
      b: "LFO 运动的快慢，单位为赫兹：约 5–7 Hz 为颤音，0.1–1 Hz 为缓慢扫动，2–4 Hz 为摆动效果。整个乐器只有一个 LFO，它自由运行，不受键盘触发。",
      reviewed: "mt",
    },
  },
  lfoToPitch: {
    en: {
      t: "LFO → Pitch",
      b: "How far the LFO bends the pitch each way, from cents up to semitones. 20–40 cents at 5–7 Hz is vibrato; a few semitones with Square make a trill, and an octave with S&H a random arpeggio.",
    },
    fr: {
      t: "LFO → hauteur",
      b: "L’amplitude avec laquelle le LFO fait varier la hauteur de part et d’autre, de quelques cents à plusieurs demi-tons. 20 à 40\u00A0cents vers 5 à 7\u00A0Hz donnent un vibrato\u00A0; quelques demi-tons avec Square, un trille\u00A0; une octave avec S&H, un arpège aléatoire.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "LFO → 音高",
      b: "LFO 向上下两个方向偏移音高的幅度，从几音分到几个半音。5–7 Hz 下 20–40 音分就是颤音；配合 Square 用几个半音，会在两个音之间来回跳动；配合 S&H 用一个八度，则成为随机琶音。",
      reviewed: "mt",
    },
  },
  lfoToCutoff: {
    en: {
      t: "LFO → Cutoff",
      b: "How far the LFO moves the cutoff, up to three octaves each way. Slow rates make sweeps; 2–4 Hz makes a wobble.",
    },
    fr: {
      t: "LFO → coupure",
      b: "L’amplitude avec laquelle le LFO déplace la coupure, jusqu’à trois octaves de part et d’autre. À vitesse lente, il balaie le spectre\u00A0; vers 2 à 4\u00A0Hz, il produit un effet wobble.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "LFO → 截止",
      b: "LFO 推动截止频率的幅度，上下最多各三个八度。低速率形成扫频，2–4 Hz 形成摆动效果。",
      reviewed: "mt",
    },
  },
  lfoToPw: {
    en: {
      t: "LFO → Pulse Width",
      b: "Sweeps the Square's width back and forth around the Width knob's setting. Only a Square responds; this is PWM.",
    },
    fr: {
      t: "LFO → largeur d’impulsion",
      b: "Fait varier la largeur du Square autour de la valeur du bouton Largeur. Seul un Square y réagit\u00A0: c’est le PWM.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "LFO → 脉宽",
      b: "围绕脉宽旋钮的设定来回扫动 Square 的宽度。只有 Square 会响应；这就是 PWM。",
      reviewed: "mt",
    },
  },

  // ---- Voice and output ----
  voiceMode: {
    en: {
      t: "Voice Mode",
      b: "Poly plays chords. Mono plays one note at a time and restarts the envelopes with each note; Legato plays one note and glides between held notes without restarting them.",
    },
    fr: {
      t: "Mode de voix",
      b: "Poly joue des accords. Mono joue une note à la fois et relance les enveloppes à chaque note\u00A0; Legato joue une seule note et glisse entre les notes liées sans relancer les enveloppes.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "发声模式",
      b: "Poly 可演奏和弦。Mono 一次只发一个音，每个新音符都会重新触发包络；Legato 也只发一个音，在连奏的音符之间滑动而不重新触发包络。",
      reviewed: "mt",
    },
  },
  // Poly notes never glide, so the body names the two modes where glide is heard.
  glide: {
    en: {
      t: "Glide (portamento)",
      b: "The time the pitch takes to slide from one note to the next. It is heard in Mono and Legato, where one voice moves between notes; at zero the pitch jumps.",
    },
    fr: {
      t: "Portamento",
      b: "Le temps que met la hauteur pour glisser d’une note à la suivante. Il s’entend en Mono et en Legato, où une seule voix passe d’une note à l’autre\u00A0; à zéro, la hauteur saute directement.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "滑音（portamento）",
      b: "音高从一个音符滑到下一个音符所需的时间。它在 Mono 和 Legato 模式下起作用，此时单个声部在音符之间移动；为零时音高直接跳变。",
      reviewed: "mt",
    },
  },
  outputLevel: {
    en: {
      t: "Output Level",
      b: "The master trim in decibels, applied after everything else. −60 dB is silence.",
    },
    fr: {
      t: "Niveau de sortie",
      b: "Le réglage général du volume, en décibels, appliqué après tout le reste. −60\u00A0dB correspond au silence.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "输出电平",
      b: "以分贝为单位的总音量微调，作用于所有处理之后。−60 dB 即为静音。",
      reviewed: "mt",
    },
  },

  // ---- Displays and diagram ----
  headline: {
    en: {
      t: "Filter Response over Spectrum",
      b: "The amber line is the filter's response; the bars are the live spectrum of the output. Where the bars sit under the curve, the filter lets the sound through.",
    },
    fr: {
      t: "Réponse du filtre sur le spectre",
      b: "La ligne ambrée est la réponse du filtre\u00A0; les barres sont le spectre de la sortie en direct. Là où les barres passent sous la courbe, le filtre laisse passer le son.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "频谱上的滤波器响应",
      b: "琥珀色的线是滤波器的响应，竖条是输出信号的实时频谱。竖条位于曲线下方的地方，就是滤波器放行的声音。",
      reviewed: "mt",
    },
  },
  scope: {
    en: {
      t: "Output Waveform",
      b: "The filtered signal over time, as it leaves the instrument. Watch it round off as the cutoff falls.",
    },
    fr: {
      t: "Forme d’onde de sortie",
      b: "Le signal filtré au fil du temps, tel qu’il sort de l’instrument. Regardez-le s’arrondir quand la coupure descend.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "输出波形",
      b: "经过滤波的信号随时间的变化，也就是乐器最终输出的样子。调低截止频率时，可以看到波形变得圆润。",
      reviewed: "mt",
    },
  },
  filterAdsr: {
    en: {
      t: "Filter Envelope → cutoff",
      b: "The shape of the filter envelope over time; the dashed marker is its live output. It drives the brightness of each note.",
    },
    fr: {
      t: "Enveloppe de filtre → coupure",
      b: "La forme de l’enveloppe de filtre dans le temps\u00A0; le repère en pointillés montre sa sortie en direct. Elle pilote la brillance de chaque note.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "滤波包络 → 截止",
      b: "滤波包络随时间变化的形状；虚线标记是它的实时输出。它决定每个音符的明亮程度。",
      reviewed: "mt",
    },
  },
  ampAdsr: {
    en: {
      t: "Amp Envelope → level",
      b: "The shape of the loudness over time, with a dashed marker at its live output. It runs independently of the filter envelope.",
    },
    fr: {
      t: "Enveloppe d’ampli → niveau",
      b: "La forme du volume dans le temps, avec un repère en pointillés à sa sortie en direct. Elle fonctionne indépendamment de l’enveloppe de filtre.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "振幅包络 → 电平",
      b: "响度随时间变化的形状，虚线标记是它的实时输出。它独立于滤波包络运行。",
      reviewed: "mt",
    },
  },
  lfoCanvas: {
    en: {
      t: "LFO → pitch · cutoff · width",
      b: "One cycle of the LFO's shape, with a dot at its live position. It never stops and never restarts with a note: one LFO moves every voice.",
    },
    fr: {
      t: "LFO → hauteur · coupure · largeur",
      b: "Un cycle de la forme du LFO, avec un point à sa position en direct. Il ne s’arrête jamais et ne redémarre pas à chaque note\u00A0: un seul LFO anime toutes les voix.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "LFO → 音高 · 截止 · 脉宽",
      b: "LFO 形状的一个周期，圆点标出它当前的位置。它从不停止，也不会随音符重新开始：一个 LFO 同时驱动所有声部。",
      reviewed: "mt",
    },
  },
  routing: {
    en: {
      t: "Signal Path",
      b: "The voice's route: Oscillators → Filter → Amplifier. The two envelopes rise into the filter and the amplifier, and the LFO's dashed routes thicken as their depths go up.",
    },
    fr: {
      t: "Chemin du signal",
      b: "Le parcours d’une voix\u00A0: oscillateurs → filtre → amplificateur. Les deux enveloppes agissent sur le filtre et sur l’amplificateur, et les liaisons en pointillés du LFO s’épaississent à mesure que leurs profondeurs augmentent.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "信号通路",
      b: "一个声部的路径：振荡器 → 滤波器 → 放大器。两条包络分别作用于滤波器和放大器，LFO 的虚线路由会随调制深度增大而变粗。",
      reviewed: "mt",
    },
  },

  // ---- Lessons ----
  lessonSawSweep: {
    en: {
      t: "Saw → LP Sweep · how it's built",
      b: "A bright saw through a 24 dB low-pass, with a slow filter envelope opening the cutoff. Listen to the tone brighten, and watch the harmonics rise and fall under the curve.",
    },
    fr: {
      t: "Balayage Saw → LP · la recette",
      b: "Une onde en dents de scie brillante dans un passe-bas de 24\u00A0dB, avec une enveloppe de filtre lente qui ouvre la coupure. Écoutez le son s’éclaircir et regardez les harmoniques monter puis retomber sous la courbe.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "Saw → LP 扫频 · 构成方式",
      b: "明亮的锯齿波经过 24 dB 低通滤波器，缓慢的滤波包络逐渐打开截止频率。听音色变亮，看谐波在曲线下方升起又回落。",
      reviewed: "mt",
    },
  },
  lessonPluck: {
    en: {
      t: "Pluck · how it's built",
      b: "A fast filter envelope with a short decay and low sustain, plus a quick amp decay. The brightness snaps shut right after the attack, which is what makes it sound plucked.",
    },
    fr: {
      t: "Pincé · la recette",
      b: "Une enveloppe de filtre rapide, au déclin court et au maintien bas, et un déclin d’ampli vif. La brillance se referme juste après l’attaque\u00A0: c’est ce qui donne l’effet pincé.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "拨弦 · 构成方式",
      b: "快速的滤波包络（衰减短、延音低），加上很快的振幅衰减。明亮感在起音后立即收拢，这正是拨弦感的来源。",
      reviewed: "mt",
    },
  },
  lessonBrass: {
    en: {
      t: "Brass Stab · how it's built",
      b: "A positive filter-envelope amount with a short, firm amp envelope. The cutoff opens with each attack and holds, so the brightness follows the note as it does on brass.",
    },
    fr: {
      t: "Cuivres · la recette",
      b: "Une profondeur d’enveloppe de filtre positive et une enveloppe d’ampli courte et ferme. La coupure s’ouvre à chaque attaque puis se maintient\u00A0: la brillance suit la note, comme chez les cuivres.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "铜管短音 · 构成方式",
      b: "正向的滤波包络量，配合短促而有力的振幅包络。截止频率随每次起音打开并保持，明亮度像铜管乐器一样跟随音符。",
      reviewed: "mt",
    },
  },
  lessonSweep: {
    en: {
      t: "Sweep Pad · how it's built",
      b: "A slow amp attack and a long, deep filter envelope. The sound swells in while the cutoff climbs, so the spectrum opens over several seconds.",
    },
    fr: {
      t: "Nappe balayée · la recette",
      b: "Une attaque d’ampli lente et une enveloppe de filtre longue et profonde. Le son enfle pendant que la coupure monte\u00A0: le spectre s’ouvre sur plusieurs secondes.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "扫频音垫 · 构成方式",
      b: "缓慢的振幅起音，加上又长又深的滤波包络。声音缓缓涌起，截止频率逐渐升高，频谱在几秒钟内慢慢打开。",
      reviewed: "mt",
    },
  },
  lessonAcid: {
    en: {
      t: "Acid Bass · how it's built",
      b: "High resonance and a snappy filter envelope on a saw through a 24 dB low-pass, played Mono with a little glide. The resonant peak squelches as the envelope sweeps it.",
    },
    fr: {
      t: "Basse acide · la recette",
      b: "Une forte résonance et une enveloppe de filtre nerveuse sur une scie passant par un passe-bas de 24\u00A0dB, le tout joué en Mono avec un peu de portamento. Balayé par l’enveloppe, le pic de résonance gargouille.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "酸性贝斯 · 构成方式",
      b: "高共振加上干脆的滤波包络，作用于经过 24 dB 低通的锯齿波，以 Mono 模式演奏并带一点滑音。包络扫过共振峰时，会发出那种黏滑的尖鸣声。",
      reviewed: "mt",
    },
  },
  lessonSquareBass: {
    en: {
      t: "Square Bass · how it's built",
      b: "A Square plus the sub oscillator through a 24 dB low-pass, played Mono. The sub adds weight an octave down while the filter keeps the top end round.",
    },
    fr: {
      t: "Basse carrée · la recette",
      b: "Un Square avec le sous-oscillateur, dans un passe-bas de 24\u00A0dB, joué en Mono. Le sous-oscillateur ajoute du poids une octave plus bas, et le filtre arrondit les aigus.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "方波贝斯 · 构成方式",
      b: "Square 加上副振荡器，经过 24 dB 低通，以 Mono 模式演奏。副振荡器在低一个八度处增加分量，滤波器则让高频保持圆润。",
      reviewed: "mt",
    },
  },
  lessonNoiseWind: {
    en: {
      t: "Filtered Noise · how it's built",
      b: "White noise at full level through a resonant band-pass, with slow filter and amp envelopes. Oscillator 1 is set to a plain Sine, which the band-pass mostly removes, so what you hear is shaped air.",
    },
    fr: {
      t: "Bruit filtré · la recette",
      b: "Du bruit blanc à plein niveau dans un passe-bande résonant, avec des enveloppes de filtre et d’ampli lentes. L’oscillateur 1 est réglé sur un simple Sine, que le passe-bande élimine en grande partie\u00A0: ce que l’on entend, c’est de l’air sculpté.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "滤波噪声 · 构成方式",
      b: "满电平的白噪声经过带共振的带通滤波器，滤波包络和振幅包络都很缓慢。振荡器 1 设为简单的 Sine，大部分被带通滤掉，所以听到的是被塑造的气流声。",
      reviewed: "mt",
    },
  },
  // Oscillator 1 always sounds at full level, so this lesson cannot turn the oscillators
  // down; it leaves one plain Sine and relies on the resonance and key tracking.
  lessonSelfOsc: {
    en: {
      t: "Self-Oscillation · how it's built",
      b: "Resonance at its limit and key tracking at 100%, with the other sources off: only oscillator 1's plain Sine feeds the filter. The filter rings at the cutoff and follows the keyboard in tune, becoming a source of its own.",
    },
    fr: {
      t: "Auto-oscillation · la recette",
      b: "Résonance au maximum et suivi de clavier à 100\u00A0%, les autres sources coupées\u00A0: seul le Sine de l’oscillateur 1 alimente le filtre. Le filtre résonne à la coupure et suit le clavier en restant juste\u00A0: il devient lui-même une source.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "自激振荡 · 构成方式",
      b: "共振推到极限，键盘跟踪设为 100%，其他声源全部关闭，只有振荡器 1 的 Sine 进入滤波器。滤波器在截止频率处自行鸣响，并准确地跟随键盘音高，自己成了声源。",
      reviewed: "mt",
    },
  },
  lessonPwm: {
    en: {
      t: "PWM Pad · how it's built",
      b: "A Square whose width the LFO sweeps, Triangle at 0.7 Hz. Even harmonics come and go as the width moves, so one oscillator shimmers like several.",
    },
    fr: {
      t: "Nappe PWM · la recette",
      b: "Un Square dont le LFO balaie la largeur, en Triangle à 0,7\u00A0Hz. Les harmoniques pairs vont et viennent au gré de la largeur\u00A0: un seul oscillateur scintille comme plusieurs.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "PWM 音垫 · 构成方式",
      b: "Square 的宽度由 LFO 扫动，LFO 为 Triangle，0.7 Hz。随着宽度变化，偶次谐波时隐时现，一个振荡器就闪烁得像好几个。",
      reviewed: "mt",
    },
  },
  lessonVibrato: {
    en: {
      t: "Vibrato Lead · how it's built",
      b: "The LFO on pitch, a third of a semitone at 5.5 Hz with the Triangle shape, in Legato with a little glide. It wavers like a singer's vibrato.",
    },
    fr: {
      t: "Lead vibrato · la recette",
      b: "Le LFO sur la hauteur, un tiers de demi-ton à 5,5\u00A0Hz en Triangle, en Legato avec un léger portamento. Le son ondule comme le vibrato d’un chanteur.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "颤音主奏 · 构成方式",
      b: "LFO 作用于音高，幅度约三分之一个半音，5.5 Hz，形状为 Triangle；Legato 模式，带一点滑音。声音像歌手的颤音一样起伏。",
      reviewed: "mt",
    },
  },
  lessonWobble: {
    en: {
      t: "Wobble Bass · how it's built",
      b: "The LFO on cutoff: a resonant 24 dB low-pass over saw and sub, swept almost two octaves each way at 2 Hz. The filter sweep becomes the rhythm.",
    },
    fr: {
      t: "Basse wobble · la recette",
      b: "Le LFO sur la coupure\u00A0: un passe-bas résonant de 24\u00A0dB sur la scie et le sous-oscillateur, balayé de près de deux octaves de part et d’autre à 2\u00A0Hz. Le balayage du filtre devient le rythme.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "摆动贝斯 · 构成方式",
      b: "LFO 作用于截止频率：带共振的 24 dB 低通作用于锯齿波和副振荡器，以 2 Hz 上下扫动将近两个八度。滤波扫动本身就成了节奏。",
      reviewed: "mt",
    },
  },
  lessonDetuned: {
    en: {
      t: "Detuned Saws · how it's built",
      b: "Osc 2 at equal level, 12 cents sharp of Osc 1, both on Saw; played Poly. The two saws beat slowly against each other for a wide, fat sound.",
    },
    fr: {
      t: "Scies désaccordées · la recette",
      b: "L’Osc 2 au même niveau, 12\u00A0cents plus haut que l’Osc 1, tous deux en Saw, le tout joué en Poly. Les deux scies battent lentement l’une contre l’autre pour un son large et épais.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "失谐锯齿 · 构成方式",
      b: "振荡器 2 与振荡器 1 电平相同，音高高出 12 音分，两者都是 Saw，以 Poly 模式演奏。两个锯齿波缓慢地互相拍动，形成宽厚饱满的声音。",
      reviewed: "mt",
    },
  },
});

// Captions (`label.`), accessible names (`aria.`) and the hover-help switch faces (`ui.`).
export const LABELS = freezeTable({
  // ---- Header and displays ----
  "label.subtitle": {
    en: { t: "Subtractive Synthesizer · Osc → Filter → Amp · A Field Guide" },
    fr: { t: "Synthétiseur soustractif · Osc → Filtre → Ampli · Guide de terrain", reviewed: false },
    "zh-Hans": { t: "减法合成器 · 振荡器 → 滤波器 → 放大器 · 野外手册", reviewed: "mt" },
  },
  "label.headline": {
    en: { t: "Filter Response over Spectrum ·" },
    fr: { t: "Réponse du filtre sur le spectre ·", reviewed: false },
    "zh-Hans": { t: "频谱上的滤波器响应 ·", reviewed: "mt" },
  },
  "label.headlineHint": {
    en: { t: "the curve is the filter; the bars are what it lets through" },
    fr: { t: "la courbe, c’est le filtre\u00A0; les barres, ce qu’il laisse passer", reviewed: false },
    "zh-Hans": { t: "曲线是滤波器；竖条是它放行的声音", reviewed: "mt" },
  },
  "label.scope": {
    en: { t: "Output Waveform ·" },
    fr: { t: "Forme d’onde de sortie ·", reviewed: false },
    "zh-Hans": { t: "输出波形 ·", reviewed: "mt" },
  },
  "label.scopeHint": {
    en: { t: "morphs with cutoff / res / envelope" },
    fr: { t: "varie avec coupure / rés. / enveloppe", reviewed: false },
    "zh-Hans": { t: "随截止 / 共振 / 包络变化", reviewed: "mt" },
  },

  // ---- Signal-path diagram ----
  "label.signalPath": {
    en: { t: "Signal Path" },
    fr: { t: "Chemin du signal", reviewed: false },
    "zh-Hans": { t: "信号通路", reviewed: "mt" },
  },
  "label.routeFilterEnv": {
    en: { t: "filter env → cutoff" },
    fr: { t: "env. filtre → coupure", reviewed: false },
    "zh-Hans": { t: "滤波包络 → 截止", reviewed: "mt" },
  },
  "label.routeAmpEnv": {
    en: { t: "amp env → level" },
    fr: { t: "env. ampli → niveau", reviewed: false },
    "zh-Hans": { t: "振幅包络 → 电平", reviewed: "mt" },
  },
  "label.nodeOsc": {
    en: { t: "OSC" },
    fr: { t: "OSC", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "振荡", reviewed: "mt" },
  },
  "label.nodeFilter": {
    en: { t: "FILTER" },
    fr: { t: "FILTRE", reviewed: false },
    "zh-Hans": { t: "滤波", reviewed: "mt" },
  },
  "label.nodeVca": {
    en: { t: "VCA" },
    fr: { t: "VCA", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "VCA", reviewed: "mt" },
  },
  "label.nodeLfo": {
    en: { t: "LFO" },
    fr: { t: "LFO", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "LFO", reviewed: "mt" },
  },
  // The tokens carry a choice name and a value readout, which stay English in every language.
  "label.lfoMeta": {
    en: { t: "LFO · {shape} · {rate}" },
    fr: { t: "LFO · {shape} · {rate}", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "LFO · {shape} · {rate}", reviewed: "mt" },
  },
  "label.res": {
    en: { t: "Res" },
    fr: { t: "Rés", reviewed: false },
    "zh-Hans": { t: "共振", reviewed: "mt" },
  },

  // ---- Control groups ----
  "label.groupOsc": {
    en: { t: "Oscillators" },
    fr: { t: "Oscillateurs", reviewed: false },
    "zh-Hans": { t: "振荡器", reviewed: "mt" },
  },
  "label.osc1": {
    en: { t: "Osc 1" },
    fr: { t: "Osc 1", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "振荡器 1", reviewed: "mt" },
  },
  "label.osc2": {
    en: { t: "Osc 2" },
    fr: { t: "Osc 2", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "振荡器 2", reviewed: "mt" },
  },
  "label.wave": {
    en: { t: "Wave" },
    fr: { t: "Onde", reviewed: false },
    "zh-Hans": { t: "波形", reviewed: "mt" },
  },
  "label.width": {
    en: { t: "Width" },
    fr: { t: "Largeur", reviewed: false },
    "zh-Hans": { t: "脉宽", reviewed: "mt" },
  },
  "label.sub": {
    en: { t: "Sub" },
    fr: { t: "Sub", reviewed: false, sameAsEn: true },
    "zh-Hans": {
      t: "副振荡",
      reviewed: "mt",
      termNote:
        "Captioned with the sub-oscillator word 副振荡, not 低音 or 超低频, which would read as a low-frequency band.",
    },
  },
  "label.noise": {
    en: { t: "Noise" },
    fr: { t: "Bruit", reviewed: false },
    "zh-Hans": { t: "噪声", reviewed: "mt" },
  },
  "label.coarse": {
    en: { t: "Coarse" },
    fr: { t: "Grossier", reviewed: false },
    "zh-Hans": { t: "粗调", reviewed: "mt" },
  },
  "label.fine": {
    en: { t: "Fine" },
    fr: { t: "Fin", reviewed: false },
    "zh-Hans": { t: "微调", reviewed: "mt" },
  },
  "label.level": {
    en: { t: "Level" },
    fr: { t: "Niveau", reviewed: false },
    "zh-Hans": { t: "电平", reviewed: "mt" },
  },
  "label.groupFilter": {
    en: { t: "Filter" },
    fr: { t: "Filtre", reviewed: false },
    "zh-Hans": { t: "滤波器", reviewed: "mt" },
  },
  "label.type": {
    en: { t: "Type" },
    fr: { t: "Type", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "类型", reviewed: "mt" },
  },
  "label.slope": {
    en: { t: "Slope" },
    fr: { t: "Pente", reviewed: false },
    "zh-Hans": { t: "斜率", reviewed: "mt" },
  },
  "label.cutoff": {
    en: { t: "Cutoff" },
    fr: { t: "Coupure", reviewed: false },
    "zh-Hans": { t: "截止", reviewed: "mt" },
  },
  "label.resonance": {
    en: { t: "Resonance" },
    fr: { t: "Résonance", reviewed: false },
    "zh-Hans": { t: "共振", reviewed: "mt" },
  },
  "label.envAmt": {
    en: { t: "Env Amt" },
    fr: { t: "Prof. env.", reviewed: false },
    "zh-Hans": { t: "包络量", reviewed: "mt" },
  },
  "label.keyTrack": {
    en: { t: "Key Track" },
    fr: { t: "Suivi clavier", reviewed: false },
    "zh-Hans": { t: "键盘跟踪", reviewed: "mt" },
  },
  "label.groupFilterEnv": {
    en: { t: "Filter Envelope" },
    fr: { t: "Enveloppe de filtre", reviewed: false },
    "zh-Hans": { t: "滤波包络", reviewed: "mt" },
  },
  "label.routeToCutoff": {
    en: { t: "→ cutoff" },
    fr: { t: "→ coupure", reviewed: false },
    "zh-Hans": { t: "→ 截止", reviewed: "mt" },
  },
  "label.groupAmpEnv": {
    en: { t: "Amp Envelope" },
    fr: { t: "Enveloppe d’ampli", reviewed: false },
    "zh-Hans": { t: "振幅包络", reviewed: "mt" },
  },
  "label.routeToLevel": {
    en: { t: "→ level" },
    fr: { t: "→ niveau", reviewed: false },
    "zh-Hans": { t: "→ 电平", reviewed: "mt" },
  },
  "label.attack": {
    en: { t: "Attack" },
    fr: { t: "Attaque", reviewed: false },
    "zh-Hans": { t: "起音", reviewed: "mt" },
  },
  "label.decay": {
    en: { t: "Decay" },
    fr: { t: "Déclin", reviewed: false },
    "zh-Hans": { t: "衰减", reviewed: "mt" },
  },
  "label.sustain": {
    en: { t: "Sustain" },
    fr: { t: "Maintien", reviewed: false },
    "zh-Hans": { t: "延音", reviewed: "mt" },
  },
  "label.release": {
    en: { t: "Release" },
    fr: { t: "Relâche", reviewed: false },
    "zh-Hans": { t: "释音", reviewed: "mt" },
  },
  "label.velocity": {
    en: { t: "Velocity" },
    fr: { t: "Vélocité", reviewed: false },
    "zh-Hans": { t: "力度", reviewed: "mt" },
  },
  "label.groupLfo": {
    en: { t: "LFO" },
    fr: { t: "LFO", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "LFO", reviewed: "mt" },
  },
  "label.routeLfo": {
    en: { t: "→ pitch · cutoff · width" },
    fr: { t: "→ hauteur · coupure · largeur", reviewed: false },
    "zh-Hans": { t: "→ 音高 · 截止 · 脉宽", reviewed: "mt" },
  },
  "label.shape": {
    en: { t: "Shape" },
    fr: { t: "Forme", reviewed: false },
    "zh-Hans": { t: "形状", reviewed: "mt" },
  },
  "label.rate": {
    en: { t: "Rate" },
    fr: { t: "Vitesse", reviewed: false },
    "zh-Hans": { t: "速率", reviewed: "mt" },
  },
  "label.lfoPitch": {
    en: { t: "→\u00A0Pitch" },
    fr: { t: "→\u00A0Hauteur", reviewed: false },
    "zh-Hans": { t: "→\u00A0音高", reviewed: "mt" },
  },
  "label.lfoCutoff": {
    en: { t: "→\u00A0Cutoff" },
    fr: { t: "→\u00A0Coupure", reviewed: false },
    "zh-Hans": { t: "→\u00A0截止", reviewed: "mt" },
  },
  "label.lfoWidth": {
    en: { t: "→\u00A0Width" },
    fr: { t: "→\u00A0Largeur", reviewed: false },
    "zh-Hans": { t: "→\u00A0脉宽", reviewed: "mt" },
  },
  "label.groupOutput": {
    en: { t: "Voice / Output" },
    fr: { t: "Voix / sortie", reviewed: false },
    "zh-Hans": { t: "发声、输出", reviewed: "mt" },
  },
  "label.mode": {
    en: { t: "Mode" },
    fr: { t: "Mode", reviewed: false, sameAsEn: true },
    "zh-Hans": { t: "模式", reviewed: "mt" },
  },
  "label.glide": {
    en: { t: "Glide" },
    fr: { t: "Portamento", reviewed: false },
    "zh-Hans": { t: "滑音", reviewed: "mt" },
  },

  // ---- Lesson tour ----
  "label.tourLabel": {
    en: { t: "Lesson Presets" },
    fr: { t: "Leçons", reviewed: false },
    "zh-Hans": { t: "教学预设", reviewed: "mt" },
  },
  "label.captionDefault": {
    en: { t: "Hover any control for an explanation · pick a lesson to hear a concept." },
    fr: {
      t: "Survolez une commande pour en lire l’explication · choisissez une leçon pour entendre une notion.",
      reviewed: false,
    },
    "zh-Hans": { t: "将鼠标悬停在任一控件上查看说明 · 选择一节课来聆听一个概念。", reviewed: "mt" },
  },
  // Button faces. The French faces are kept short so that the twelve buttons share one line.
  "label.lessonSawSweep": {
    en: { t: "Saw Sweep" },
    fr: { t: "Balayage", reviewed: false },
    "zh-Hans": { t: "锯齿扫频", reviewed: "mt" },
  },
  "label.lessonPluck": {
    en: { t: "Pluck" },
    fr: { t: "Pincé", reviewed: false },
    "zh-Hans": { t: "拨弦", reviewed: "mt" },
  },
  "label.lessonBrass": {
    en: { t: "Brass Stab" },
    fr: { t: "Cuivres", reviewed: false },
    "zh-Hans": { t: "铜管短音", reviewed: "mt" },
  },
  "label.lessonSweep": {
    en: { t: "Sweep Pad" },
    fr: { t: "Nappe", reviewed: false },
    "zh-Hans": { t: "扫频音垫", reviewed: "mt" },
  },
  "label.lessonAcid": {
    en: { t: "Acid Bass" },
    fr: { t: "Basse acide", reviewed: false },
    "zh-Hans": { t: "酸性贝斯", reviewed: "mt" },
  },
  "label.lessonSquareBass": {
    en: { t: "Square Bass" },
    fr: { t: "Basse carrée", reviewed: false },
    "zh-Hans": { t: "方波贝斯", reviewed: "mt" },
  },
  "label.lessonNoiseWind": {
    en: { t: "Noise Wind" },
    fr: { t: "Vent", reviewed: false },
    "zh-Hans": { t: "噪声风声", reviewed: "mt" },
  },
  "label.lessonSelfOsc": {
    en: { t: "Self-Oscillation" },
    fr: { t: "Auto-oscillation", reviewed: false },
    "zh-Hans": { t: "自激振荡", reviewed: "mt" },
  },
  "label.lessonPwm": {
    en: { t: "PWM Pad" },
    fr: { t: "PWM", reviewed: false },
    "zh-Hans": { t: "PWM 音垫", reviewed: "mt" },
  },
  "label.lessonVibrato": {
    en: { t: "Vibrato Lead" },
    fr: { t: "Vibrato", reviewed: false },
    "zh-Hans": { t: "颤音主奏", reviewed: "mt" },
  },
  "label.lessonWobble": {
    en: { t: "Wobble Bass" },
    fr: { t: "Wobble", reviewed: false },
    "zh-Hans": { t: "摆动贝斯", reviewed: "mt" },
  },
  "label.lessonDetuned": {
    en: { t: "Detuned Saws" },
    fr: { t: "Désaccord", reviewed: false },
    "zh-Hans": { t: "失谐锯齿", reviewed: "mt" },
  },
  // Lesson captions.
  "label.captionSawSweep": {
    en: {
      t: "Saw → LP Sweep — a bright saw through a 24 dB low-pass with a slow filter envelope. Watch the harmonics fall away under the curve: the subtraction the method is named for.",
    },
    fr: {
      t: "Balayage Saw → LP — une scie brillante dans un passe-bas de 24\u00A0dB avec une enveloppe de filtre lente. Regardez les harmoniques s’effacer sous la courbe\u00A0: la soustraction qui donne son nom à la méthode.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "Saw → LP 扫频 —— 明亮的锯齿波经过 24 dB 低通，配合缓慢的滤波包络。看谐波在曲线下方逐渐消失：这正是这种合成方法得名的“减法”。",
      reviewed: "mt",
    },
  },
  "label.captionPluck": {
    en: {
      t: "Pluck — a fast filter envelope snaps bright-then-dark while the amp decays quickly; the filter envelope does the timbral work.",
    },
    fr: {
      t: "Pincé — une enveloppe de filtre rapide fait claquer le son, brillant puis sombre, pendant que l’ampli décroît vite\u00A0; c’est l’enveloppe de filtre qui façonne le timbre.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "拨弦 —— 快速的滤波包络让音色先亮后暗、干脆收拢，同时振幅迅速衰减；塑造音色的是滤波包络。",
      reviewed: "mt",
    },
  },
  "label.captionBrass": {
    en: {
      t: "Brass Stab — positive filter-env amount opens the cutoff with the attack and holds it, so brightness tracks the note like brass.",
    },
    fr: {
      t: "Cuivres — une enveloppe de filtre positive ouvre la coupure avec l’attaque et la maintient\u00A0: la brillance suit la note, comme chez les cuivres.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "铜管短音 —— 正向的滤波包络量随起音打开截止频率并保持住，明亮度像铜管一样跟随音符。",
      reviewed: "mt",
    },
  },
  "label.captionSweep": {
    en: {
      t: "Sweep Pad — slow amp swell + a long, deep filter sweep open the spectrum gradually. Pads live in slow envelopes.",
    },
    fr: {
      t: "Nappe — une lente montée du volume et un long balayage profond du filtre ouvrent peu à peu le spectre. Les nappes vivent d’enveloppes lentes.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "扫频音垫 —— 缓慢涌起的音量加上又长又深的滤波扫频，让频谱逐渐打开。音垫的灵魂在于缓慢的包络。",
      reviewed: "mt",
    },
  },
  "label.captionAcid": {
    en: {
      t: "Acid Bass — high resonance and a snappy filter envelope through a 24 dB low-pass make the squelchy, ringing acid sound. Mono with a touch of glide.",
    },
    fr: {
      t: "Basse acide — une forte résonance et une enveloppe de filtre nerveuse dans un passe-bas de 24\u00A0dB donnent le son acide, gargouillant et résonant. En Mono, avec une pointe de portamento.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "酸性贝斯 —— 高共振加上干脆的滤波包络，经过 24 dB 低通，造就黏滑、鸣响的 acid 音色。Mono 模式，带一点滑音。",
      reviewed: "mt",
    },
  },
  "label.captionSquareBass": {
    en: {
      t: "Square Bass — a hollow square plus the sub-oscillator for weight, played mono. The same voice as a polysynth, just one note at a time.",
    },
    fr: {
      t: "Basse carrée — un carré creux plus le sous-oscillateur pour le poids, joué en mono. La même voix qu’un synthé polyphonique, une note à la fois.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "方波贝斯 —— 空洞的方波加上副振荡器增加分量，以单音演奏。与复音合成器同样的声部，只是一次只发一个音。",
      reviewed: "mt",
    },
  },
  "label.captionNoiseWind": {
    en: {
      t: "Noise Wind — band-passed white noise with no harmonic source: the filter sculpts pitchless air into wind. Subtractive synthesis beyond notes.",
    },
    fr: {
      t: "Vent — du bruit blanc filtré en passe-bande, sans source harmonique\u00A0: le filtre sculpte un souffle sans hauteur pour en faire du vent. La synthèse soustractive au-delà des notes.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "噪声风声 —— 经带通滤波的白噪声，没有谐波声源：滤波器把没有音高的气流雕琢成风声。超越音符的减法合成。",
      reviewed: "mt",
    },
  },
  "label.captionSelfOsc": {
    en: {
      t: "Self-Oscillation — resonance at the limit: the filter rings into a pure sine that plays in tune across the keyboard. The filter becomes the source.",
    },
    fr: {
      t: "Auto-oscillation — résonance à la limite\u00A0: le filtre se met à sonner en sinusoïde pure, juste sur tout le clavier. Le filtre devient la source.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "自激振荡 —— 共振推到极限：滤波器鸣响出纯净的正弦波，在整个键盘上都音准无误。滤波器自己成了声源。",
      reviewed: "mt",
    },
  },
  "label.captionPwm": {
    en: {
      t: "PWM Pad — the LFO sweeps the square’s width; even harmonics come and go and one oscillator shimmers like a string machine.",
    },
    fr: {
      t: "Nappe PWM — le LFO balaie la largeur du carré\u00A0; les harmoniques pairs vont et viennent et un seul oscillateur scintille comme une machine à cordes.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "PWM 音垫 —— LFO 扫动方波的宽度；偶次谐波时隐时现，一个振荡器就能像弦乐合成器一样闪烁。",
      reviewed: "mt",
    },
  },
  "label.captionVibrato": {
    en: {
      t: "Vibrato Lead — the LFO on pitch, a third of a semitone at 5.5 Hz: a singer’s vibrato. Legato with a little glide.",
    },
    fr: {
      t: "Lead vibrato — le LFO sur la hauteur, un tiers de demi-ton à 5,5\u00A0Hz\u00A0: le vibrato d’un chanteur. En Legato, avec un léger portamento.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "颤音主奏 —— LFO 作用于音高，三分之一个半音，5.5 Hz：如同歌手的颤音。Legato 模式，带一点滑音。",
      reviewed: "mt",
    },
  },
  "label.captionWobble": {
    en: {
      t: "Wobble Bass — the LFO on cutoff: a resonant low-pass swept almost two octaves at 2 Hz. The filter sweep is the rhythm.",
    },
    fr: {
      t: "Basse wobble — le LFO sur la coupure\u00A0: un passe-bas résonant balayé sur près de deux octaves à 2\u00A0Hz. Le balayage du filtre fait le rythme.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "摆动贝斯 —— LFO 作用于截止频率：带共振的低通以 2 Hz 扫动将近两个八度。滤波扫动就是节奏。",
      reviewed: "mt",
    },
  },
  "label.captionDetuned": {
    en: {
      t: "Detuned Saws — Osc 2 at equal level, 12 cents sharp: two saws beat slowly against each other. The fat two-oscillator sound.",
    },
    fr: {
      t: "Scies désaccordées — l’Osc 2 au même niveau, 12\u00A0cents plus haut\u00A0: deux scies battent lentement l’une contre l’autre. Le son épais à deux oscillateurs.",
      reviewed: false,
    },
    "zh-Hans": {
      t: "失谐锯齿 —— 振荡器 2 电平相同、高出 12 音分：两个锯齿波缓慢地互相拍动。这就是饱满的双振荡器音色。",
      reviewed: "mt",
    },
  },

  // ---- Keyboard, accessible names and switch faces ----
  "label.play": {
    en: { t: "Play ·" },
    fr: { t: "Jouer ·", reviewed: false },
    "zh-Hans": { t: "演奏 ·", reviewed: "mt" },
  },
  "label.kbdHint": {
    en: { t: "click the keys or use your computer keyboard (" + KEY_RUN + ")" },
    fr: { t: "cliquez sur les touches ou utilisez le clavier de l’ordinateur (" + KEY_RUN + ")", reviewed: false },
    "zh-Hans": { t: "点击琴键或使用电脑键盘 (" + KEY_RUN + ")", reviewed: "mt" },
  },
  "aria.settings": {
    en: { t: "Settings" },
    fr: { t: "Réglages", reviewed: false },
    "zh-Hans": { t: "设置", reviewed: "mt" },
  },
  "aria.langSelect": {
    en: { t: "Interface language" },
    fr: { t: "Langue de l’interface", reviewed: false },
    "zh-Hans": { t: "界面语言", reviewed: "mt" },
  },
  "aria.helpToggle": {
    en: { t: "Toggle hover help" },
    fr: { t: "Activer ou désactiver les infobulles", reviewed: false },
    "zh-Hans": { t: "开关悬停帮助", reviewed: "mt" },
  },
  "aria.keyboard": {
    en: { t: "On-screen keyboard" },
    fr: { t: "Clavier à l’écran", reviewed: false },
    "zh-Hans": { t: "屏幕键盘", reviewed: "mt" },
  },
  // Feminine plural in French, agreeing with « infobulles ».
  "ui.on": {
    en: { t: "On" },
    fr: { t: "Activées", reviewed: false },
    "zh-Hans": { t: "开启", reviewed: "mt" },
  },
  "ui.off": {
    en: { t: "Off" },
    fr: { t: "Désactivées", reviewed: false },
    "zh-Hans": { t: "关闭", reviewed: "mt" },
  },
});

// Visible texts that no table carries, each with the reason it is never translated.
export const I18N_EXEMPT = Object.freeze(
  [
    ["Moss", "first run of the wordmark: a product name is never translated"],
    ["glen", "accent run of the wordmark: a product name is never translated"],
    ["English", "a language is named in its own language"],
    ["Français", "a language is named in its own language"],
    ["简体中文", "a language is named in its own language"],
    ["Saw", "diagram's oscillator value before its first drawing: a choice value, English in every language"],
    ["24 dB LP", "diagram's filter value before its first drawing: a choice value, English in every language"],
    ["low-pass · 24 dB/oct", "diagram's filter line before its first drawing: choice values, English in every language"],
  ].map((pair) => Object.freeze(pair)),
);

const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const TOKEN = /\{([A-Za-z0-9_]+)\}/g;

// Replaces each {name} token that `vars` names; a value that is itself a tooltip key becomes
// that tooltip's title. Unnamed tokens stay as written. Inserted text is not scanned again.
function fillTokens(text, lang, vars) {
  return text.replace(TOKEN, (token, name) => {
    if (!hasOwn(vars, name)) return token;
    const value = vars[name];
    if (typeof value === "string" && hasOwn(I18N, value)) {
      const entry = I18N[value];
      return String((hasOwn(entry, lang) ? entry[lang] : entry.en).t);
    }
    return String(value);
  });
}

// Tooltip lookup: the title `t` and body `b` of `key` in `lang`, English where that arm is
// missing. An unknown key gives the key as title and an empty body.
export function tr(key, lang, vars) {
  if (!hasOwn(I18N, key)) {
    console.warn("i18n: missing key " + key);
    return { t: String(key), b: "" };
  }
  const entry = I18N[key];
  const arm = hasOwn(entry, lang) ? entry[lang] : entry.en;
  let t = String(arm.t ?? "");
  let b = String(arm.b ?? "");
  if (vars !== null && typeof vars === "object") {
    t = fillTokens(t, lang, vars);
    b = fillTokens(b, lang, vars);
  }
  return { t, b };
}

// The element that carries each tooltip: [selector, tooltip key, wrapper, token values], the
// last two optional. A wrapper moves the tooltip to the target's nearest ancestor-or-self that
// matches it. Each selector matches exactly one element; a parameter's tooltip sits on its
// cell, so that the control, its caption and its readout share it.
export const TIP_BINDINGS = Object.freeze([
  ["#gear-btn", "gear-btn"],
  ["#lang-select", "lang-select"],
  ["#help-toggle", "help-toggle"],
  ["#headlineWrap", "headline"],
  ["#scopeWrap", "scope"],
  ["#routingPanel", "routing"],
  ['[data-param="oscWave"]', "oscWave"],
  ['[data-param="subLevel"]', "subLevel"],
  ['[data-param="noiseLevel"]', "noiseLevel"],
  ['[data-param="pulseWidth"]', "pulseWidth"],
  ['[data-param="osc2Wave"]', "osc2Wave"],
  ['[data-param="osc2Coarse"]', "osc2Coarse"],
  ['[data-param="osc2Fine"]', "osc2Fine"],
  ['[data-param="osc2Level"]', "osc2Level"],
  ['[data-param="filterType"]', "filterType"],
  ['[data-param="filterSlope"]', "filterSlope"],
  ['[data-param="cutoff"]', "cutoff"],
  ['[data-param="resonance"]', "resonance"],
  ['[data-param="filterEnvAmount"]', "filterEnvAmount"],
  ['[data-param="keyTrack"]', "keyTrack"],
  ["#filterAdsrWrap", "filterAdsr"],
  ['[data-param="filterAttack"]', "filterAttack"],
  ['[data-param="filterDecay"]', "filterDecay"],
  ['[data-param="filterSustain"]', "filterSustain"],
  ['[data-param="filterRelease"]', "filterRelease"],
  ['[data-param="velToFilter"]', "velToFilter"],
  ["#lfoWrap", "lfoCanvas"],
  ['[data-param="lfoShape"]', "lfoShape"],
  ['[data-param="lfoRate"]', "lfoRate"],
  ['[data-param="lfoToPitch"]', "lfoToPitch"],
  ['[data-param="lfoToCutoff"]', "lfoToCutoff"],
  ['[data-param="lfoToPw"]', "lfoToPw"],
  ["#ampAdsrWrap", "ampAdsr"],
  ['[data-param="ampAttack"]', "ampAttack"],
  ['[data-param="ampDecay"]', "ampDecay"],
  ['[data-param="ampSustain"]', "ampSustain"],
  ['[data-param="ampRelease"]', "ampRelease"],
  ['[data-param="voiceMode"]', "voiceMode"],
  ['[data-param="glide"]', "glide"],
  ['[data-param="outputLevel"]', "outputLevel"],
  ['.tour-btn[data-preset="Saw Sweep"]', "lessonSawSweep"],
  ['.tour-btn[data-preset="Pluck"]', "lessonPluck"],
  ['.tour-btn[data-preset="Brass Stab"]', "lessonBrass"],
  ['.tour-btn[data-preset="Sweep Pad"]', "lessonSweep"],
  ['.tour-btn[data-preset="Acid Bass"]', "lessonAcid"],
  ['.tour-btn[data-preset="Square Bass"]', "lessonSquareBass"],
  ['.tour-btn[data-preset="Noise Wind"]', "lessonNoiseWind"],
  ['.tour-btn[data-preset="Self-Oscillation"]', "lessonSelfOsc"],
  ['.tour-btn[data-preset="PWM Pad"]', "lessonPwm"],
  ['.tour-btn[data-preset="Vibrato Lead"]', "lessonVibrato"],
  ['.tour-btn[data-preset="Wobble Bass"]', "lessonWobble"],
  ['.tour-btn[data-preset="Detuned Saws"]', "lessonDetuned"],
]);
