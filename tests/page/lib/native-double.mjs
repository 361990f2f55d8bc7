// A stand-in for the editor's side of JUCE's web bridge, injected into the page
// before any of its scripts. It plays the protocol of the bridge library
// (js/juce/index.js and check_native_interop.js): the page posts JSON messages
// {eventId, payload} through window.__JUCE__.postMessage, and the native side
// answers by calling window.__JUCE__.backend.emitByBackend(eventId, json).
//
// What it does, as the editor's relays, attachments and native functions would:
// - each slider and combo-box relay answers "requestInitialUpdate" with its
//   properties, then its value (scaled for sliders, normalised for menus);
// - a value from the page is taken, recorded, and echoed back when it changed
//   the parameter (the attachment's parameter listener does the same);
// - drag starts and ends are recorded as the host's change gestures;
// - native functions are recorded and answered with "__juce__complete", unless
//   the test holds them back.
// Everything the page sent is readable from window.__double for assertions.
//
// installNativeDouble runs inside the page: it is serialised with toString(),
// so it uses nothing from this module's scope.
export function installNativeDouble(config) {
  const sliders = config.sliders;
  const combos = config.combos;
  const answers = config.answers;
  const held = new Set(config.hold || []);
  const silent = new Set(config.silentRelays || []);

  const state = {
    // Every relay event from the page: {id, kind: "slider" | "combo", type, value}.
    relayEvents: [],
    // Every native call: {name, params}.
    calls: [],
    values: {},
    pending: [],
  };

  for (const [id, r] of Object.entries(sliders)) state.values[id] = r.default;
  for (const [id, c] of Object.entries(combos)) state.values[id] = c.choices.length > 1 ? c.default / (c.choices.length - 1) : 0;

  // The editor answers on a later turn of the page's event loop.
  const emit = (eventId, payload) =>
    setTimeout(() => window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload)), 0);

  const snap = (r, v) => {
    let x = Math.min(r.end, Math.max(r.start, v));
    if (r.interval > 0) x = Math.min(r.end, Math.max(r.start, r.start + r.interval * Math.floor((x - r.start) / r.interval + 0.5)));
    return x;
  };

  const relayId = (id) => (id in sliders ? "__juce__slider" : "__juce__comboBox") + id;

  const sendProperties = (id) => {
    if (id in sliders) {
      const r = sliders[id];
      const numSteps = r.interval > 0 ? Math.floor((r.end - r.start) / r.interval) + 1 : 0x7fffffff;
      emit(relayId(id), {
        eventType: "propertiesChanged",
        start: r.start, end: r.end, skew: r.skew, name: id, label: r.label || "",
        numSteps, interval: r.interval, parameterIndex: 0,
      });
    } else {
      emit(relayId(id), { eventType: "propertiesChanged", name: id, parameterIndex: 0, choices: combos[id].choices });
    }
  };

  const sendValue = (id) => emit(relayId(id), { eventType: "valueChanged", value: state.values[id] });

  // As the parameter attachments do: the properties first, then the value.
  const sendInitial = (id) => {
    sendProperties(id);
    sendValue(id);
  };

  const answer = (call) => emit("__juce__complete", { promiseId: call.resultId, result: call.result });

  const onMessage = (eventId, payload) => {
    if (eventId === "__juce__invoke") {
      state.calls.push({ name: payload.name, params: payload.params });
      const a = answers[payload.name];
      const result = a === undefined ? null : a;
      const call = { name: payload.name, resultId: payload.resultId, result };
      if (held.has(payload.name)) state.pending.push(call);
      else answer(call);
      return;
    }

    let id = null;
    let kind = null;
    if (eventId.startsWith("__juce__slider")) { id = eventId.slice("__juce__slider".length); kind = "slider"; }
    else if (eventId.startsWith("__juce__comboBox")) { id = eventId.slice("__juce__comboBox".length); kind = "combo"; }
    if (id === null) return;

    const known = kind === "slider" ? id in sliders : id in combos;
    if (!known || silent.has(id)) return;

    const type = payload.eventType;
    if (type === "requestInitialUpdate") {
      sendInitial(id);
      return;
    }

    state.relayEvents.push({ id, kind, type, value: payload.value });

    if (type === "valueChanged") {
      const v = kind === "slider" ? snap(sliders[id], payload.value) : payload.value;
      if (Math.abs(v - state.values[id]) > 1e-7) {
        state.values[id] = v;
        emit(eventId, { eventType: "valueChanged", value: v });
      }
    }
  };

  window.__JUCE__ = {
    postMessage(json) {
      const { eventId, payload } = JSON.parse(json);
      onMessage(eventId, payload);
    },
    initialisationData: {
      __juce__platform: ["linux"],
      __juce__functions: Object.keys(answers),
      __juce__registeredGlobalEventIds: [],
      __juce__sliders: Object.keys(sliders),
      __juce__toggles: [],
      __juce__comboBoxes: Object.keys(combos),
    },
  };

  window.__double = {
    state,
    // A change made outside the page (host automation, a preset, a state load).
    setSlider(id, scaled) {
      state.values[id] = snap(sliders[id], scaled);
      sendValue(id);
    },
    setCombo(id, index) {
      const n = combos[id].choices.length;
      state.values[id] = n > 1 ? index / (n - 1) : 0;
      sendValue(id);
    },
    // For a relay that stayed silent: its range or choices, or everything.
    sendProperties,
    sendInitial,
    // One of the display events the editor sends on its timer.
    emitEvent(eventId, payload) { emit(eventId, payload); },
    // Answers the native calls held back so far for this function name.
    release(name, result) {
      const keep = [];
      for (const call of state.pending) {
        if (call.name !== name) { keep.push(call); continue; }
        if (result !== undefined) call.result = result;
        answer(call);
      }
      state.pending = keep;
      held.delete(name);
    },
    clearLog() {
      state.relayEvents.length = 0;
      state.calls.length = 0;
    },
  };
}
