// The page around Kovrel: the canvas scaled to the window, the keyboard and the mouse, a touch screen's
// taps and the page's own keys, the speaker, full screen, what the keys are at each place, the
// settings kept in the browser, the language, and the end of the program. The program (kovrel.js, kovrel.wasm) runs its blocking
// loops as they are; at each of its host's waits it calls sleep() below, which gives the page its turn.
"use strict";

(() => {
    // Marks of the load, for measuring it (tests/web/figures.mjs): this script running, the program's
    // module asked for, its runtime ready (the WebAssembly compiled, the data files in), its first frame,
    // and the screen of its first wait point on the canvas (kovrel-shown: when the frame that the wait
    // point found on the canvas was put there; the wait's label its detail).
    performance.mark("kovrel-page-script");
    const Width = 640;
    const Height = 480;
    // As PageEventKind in src/hosts/web/page.h.
    const EventKind = { Key: 1, Text: 2, Mouse: 3, Exposed: 4, Message: 5, Connection: 6 };
    // As Control in src/titles/place_titles.h: the page's keys a place takes.
    const Controls = { Enter: 4, Fire: 8, Typing: 256, TapKey: 512 };
    // A page key held down repeats as a held key does.
    const RepeatDelay = 500;
    const RepeatInterval = 33;
    // Where the browser keeps the settings of the last game (the settings line of HACKING.md).
    const SettingsKey = "kovrel.settings";
    // The longest text one event carries (the program's buffer holds 255 bytes of UTF-8).
    const TextChunk = 60;
    // Shorter sleeps do not go through setTimeout, which the browser stretches to 4 ms when the
    // program's waits follow one another (a list unrolling waits 1 ms a row).
    const ShortSleep = 4;
    // In a room a hidden tab's sleeps up to a flight's frame (1/60 s) go through ticks too.
    const HiddenTickedSleep = 20;
    // How far ahead of the audio clock tone changes are placed, so that they keep their spacing.
    const AudioLatency = 0.03;
    const HighestAudible = 20000;

    const screenBox = document.getElementById("screen-box");
    const canvas = document.getElementById("screen");
    const context = canvas.getContext("2d", { alpha: false });
    const keys = document.getElementById("keys");
    const loading = document.getElementById("loading");
    const keyLine = document.getElementById("keyline");
    const pads = [...document.querySelectorAll(".pad")];
    const padButtons = [...document.querySelectorAll(".pad button")];
    const enterButton = document.getElementById("enter");

    // ---- The language: ?lang=CODE, else the browser's first that the page has, else French. ----

    // Each language's translations of the page's French texts, written before this script by the build
    // from the same catalogues as the game's (web/page_texts.mjs).
    const translations = typeof KovrelTexts === "object" ? KovrelTexts : {};
    const languages = ["fr", ...Object.keys(translations)];

    // A tag (en-GB, as browsers and addresses write it) names a language with its region: the region's
    // catalogue, else the language's; null when the page has neither.
    function languageOf(tag) {
        const [code, region] = tag.toLowerCase().split(/[-_]/);
        for (const wanted of [region ? `${code}_${region.toUpperCase()}` : null, code])
            if (wanted && languages.includes(wanted)) return wanted;
        return null;
    }

    const asked = new URLSearchParams(location.search).get("lang");
    const language =
        asked !== null
            ? languageOf(asked) || "fr"
            : (navigator.languages || [navigator.language || ""]).map(languageOf).find(Boolean) || "fr";

    // The French text in the page's language; each %s takes the next value (%1$s, %2$s: by number).
    function tr(french, ...values) {
        const text = (translations[language] || {})[french] ?? french;
        let next = 0;
        return text.replace(/%(?:(\d+)\$)?s|%%/g, (directive, number) =>
            directive === "%%" ? "%" : String(values[number ? Number(number) - 1 : next++] ?? ""));
    }

    if (asked !== null && !languageOf(asked))
        console.error(tr("Kovrel : ?lang=%s : la page n'a pas cette langue (elle a %s) ; elle est en français.",
            JSON.stringify(asked.slice(0, 20)), languages.join(", ")));

    // Marks a French text for the catalogue where it is not looked up in the page's language.
    function trLater(french) {
        return french;
    }

    // The page's own texts as the HTML writes them, each element's text and label, in the page's language.
    function translatePage() {
        document.documentElement.lang = language;
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const text = node.nodeValue.trim();
            if (text) node.nodeValue = node.nodeValue.replace(text, tr(text));
        }
        for (const element of document.querySelectorAll("[aria-label]"))
            element.setAttribute("aria-label", tr(element.getAttribute("aria-label")));
    }

    // The languages the page has, each by its own name, to play in another (the page starts again in it).
    function offerLanguages() {
        const choice = document.getElementById("language");
        if (languages.length < 2) return;
        // TRANSLATORS: the name of your language in itself, as a player looks for it in a list.
        const french = trLater("Français");
        for (const code of languages) {
            const name = (translations[code] || {})[french] || (code === "fr" ? french : code);
            choice.add(new Option(name, code, code === language, code === language));
        }
        choice.hidden = false;
        choice.addEventListener("change", () => {
            const search = new URLSearchParams(location.search);
            search.set("lang", choice.value);
            location.search = search.toString();
        });
    }

    let module = null;
    let gameKeys = new Set();
    let exitCode = null;
    let controls = 0; // what the current place takes (Controls)

    // ---- The clock: it stands still while the tab is hidden, so that the game waits there. In a
    // room it goes on: the others' game does not wait for a tab that is not seen. ----

    let hiddenSince = document.hidden ? performance.now() : -1;
    let hiddenTotal = 0;

    const standsWhenHidden = () => network.action === null;

    function now() {
        return (hiddenSince >= 0 && standsWhenHidden() ? hiddenSince : performance.now()) - hiddenTotal;
    }

    // ---- Input, taken by the program when it polls; each event cuts its sleep short. ----

    const events = [];
    let sleeper = null; // ends the sleep under way
    let sleeperWokenByInput = false;

    function queue(event) {
        const last = events[events.length - 1];
        // Moves between two polls count only where they end.
        if (event.kind === EventKind.Mouse && last && last.kind === EventKind.Mouse && last.buttons === event.buttons)
            events.pop();
        events.push(event);
        if (sleeper && sleeperWokenByInput) sleeper();
    }

    function queueText(text) {
        for (let i = 0; i < text.length; i += TextChunk)
            queue({ kind: EventKind.Text, text: text.slice(i, i + TextChunk) });
    }

    // ---- Sleeping ----

    const ticks = new MessageChannel();
    let tick = null;
    ticks.port1.onmessage = () => tick && tick();

    // Resolves after the time given (Infinity: none), or at once when input comes (if woken by input,
    // or by the tests' hooks); while the tab is hidden, only when it is shown again, unless the page is in
    // a room. A hidden tab's timers are stretched to a second: there a flight's frames are slept through
    // ticks, which are not.
    function sleep(milliseconds, wokenByInput = true) {
        return new Promise((resolve) => {
            const until = performance.now() + milliseconds;
            let timer = 0;
            const done = () => {
                clearTimeout(timer);
                sleeper = tick = null;
                resolve();
            };
            const due = () => {
                if (!document.hidden || !standsWhenHidden()) done();
            };
            sleeper = due;
            sleeperWokenByInput = wokenByInput;
            if (wokenByInput && events.length > 0) return due();
            if (milliseconds === Infinity) return;
            const ticking = document.hidden && !standsWhenHidden() ? HiddenTickedSleep : ShortSleep;
            if (milliseconds >= ticking) {
                timer = setTimeout(due, milliseconds);
                return;
            }
            tick = () => (performance.now() >= until ? due() : ticks.port2.postMessage(0));
            ticks.port2.postMessage(0);
        });
    }

    document.addEventListener("visibilitychange", () => {
        if (document.hidden) {
            hiddenSince = performance.now();
            audioPause();
            return;
        }
        if (standsWhenHidden()) hiddenTotal += performance.now() - hiddenSince;
        hiddenSince = -1;
        audioResume();
        queue({ kind: EventKind.Exposed });
        // A sleep whose time came while the tab was hidden ends now, whatever it waits for.
        if (sleeper) sleeper();
    });

    // ---- The screen ----

    let presentedAt = 0; // when the canvas last took a frame

    function present(rgba) {
        if (!presentedOnce) performance.mark("kovrel-first-frame");
        presentedOnce = true;
        // Straight from the program's memory, without copying the frame first.
        context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), Width, Height), 0, 0);
        presentedAt = performance.now();
    }

    // The largest size that fits, in device pixels per game pixel: the largest whole number of them where
    // that loses little of it, so that every game pixel is a square of equal size; else the largest
    // size, drawn crisp all the same (the canvas is scaled without smoothing).
    const WholeScaleShare = 0.9;
    function fit() {
        const ratio = window.devicePixelRatio || 1;
        const box = screenBox.getBoundingClientRect();
        const height = box.height - (keyLine.parentElement === screenBox ? keyLine.offsetHeight : 0);
        const largest = Math.min((box.width * ratio) / Width, (height * ratio) / Height);
        const whole = Math.floor(largest);
        const scale = whole >= 1 && whole >= WholeScaleShare * largest ? whole : largest;
        canvas.style.width = `${(Width * scale) / ratio}px`;
        canvas.style.height = `${(Height * scale) / ratio}px`;
        queue({ kind: EventKind.Exposed });
    }

    function toggleFullScreen() {
        if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
        else document.documentElement.requestFullscreen().catch(() => {});
        keys.focus({ preventScroll: true });
    }

    window.addEventListener("resize", fit);
    document.addEventListener("fullscreenchange", fit);
    const fullScreenButton = document.getElementById("fullscreen");
    fullScreenButton.addEventListener("mousedown", (event) => event.preventDefault()); // keeps the keyboard
    fullScreenButton.addEventListener("click", toggleFullScreen);

    // ---- The keyboard: the game's keys by name, everything else as the text it types. ----

    document.addEventListener(
        "keydown",
        (event) => {
            // The end page's button and the page's own boxes take the keys.
            if (exitCode !== null || boxOpen()) return;
            audioStart();
            if (document.activeElement !== keys) keys.focus({ preventScroll: true });
            if (event.altKey && event.key === "Enter") {
                event.preventDefault();
                if (!event.repeat) toggleFullScreen();
                return;
            }
            // A dead key or an input method composes: the text comes whole when it ends.
            if (event.isComposing || event.key === "Dead" || event.key === "Process") return;
            // The device's keyboard erases in the field, which followField turns into Backspace.
            if (deviceTyping && event.key === "Backspace" && keys.value !== "") return;
            queue({ kind: EventKind.Key, text: event.key, repeat: event.repeat });
            if (gameKeys.has(event.key)) event.preventDefault();
        },
        true,
    );

    // Between two keys the field holds one invisible character, selected: a field with a selection shows
    // no caret, whose blinking would have the browser draw the page twice a second while the game waits.
    const Placeholder = "\u200b";

    function restField() {
        if (deviceTyping) return;
        keys.value = Placeholder;
        keys.select();
    }

    function takeText() {
        const text = keys.value.replaceAll(Placeholder, "");
        restField();
        if (text) queueText(text);
    }

    // A device's keyboard (a phone's) may compose a whole word in the field before it ends: the game gets
    // each change as it comes, as the Backspaces and characters that turn what it has into the field's text.
    let deviceTyping = false; // the device's keyboard is open for an input box
    let typed = []; // the characters of the field the game has been given

    function followField() {
        const now = [...keys.value];
        let same = 0;
        while (same < typed.length && same < now.length && typed[same] === now[same]) ++same;
        for (let i = same; i < typed.length; ++i) queue({ kind: EventKind.Key, text: "Backspace" });
        for (const c of now.slice(same)) {
            if (c === "\n") queue({ kind: EventKind.Key, text: "Enter" });
            else queueText(c);
        }
        typed = now;
    }

    function openDeviceKeyboard() {
        if (deviceTyping) return;
        deviceTyping = true;
        keys.value = "";
        typed = [];
        keys.inputMode = "text";
        keys.blur(); // focused again within the tap, so that the device shows its keyboard
        keys.focus({ preventScroll: true });
    }

    function closeDeviceKeyboard() {
        if (!deviceTyping) return;
        deviceTyping = false;
        keys.inputMode = "none";
        keys.value = "";
        typed = [];
        keys.blur(); // hides the device's keyboard; the field takes the focus back
    }

    keys.addEventListener("input", (event) => {
        if (deviceTyping) followField();
        else if (!event.isComposing) takeText();
    });
    keys.addEventListener("compositionend", () => (deviceTyping ? followField() : takeText()));
    keys.addEventListener("focus", restField);
    keys.addEventListener("blur", () =>
        setTimeout(() => exitCode === null && !boxOpen() && keys.focus({ preventScroll: true })),
    );

    // ---- The mouse and taps: positions in 640 x 480, buttons as the DOS driver numbers them. ----

    function mouseEvent(event) {
        const box = canvas.getBoundingClientRect();
        queue({
            kind: EventKind.Mouse,
            x: Math.floor(((event.clientX - box.left) * Width) / box.width),
            y: Math.floor(((event.clientY - box.top) * Height) / box.height),
            buttons: event.buttons & 7, // 1 left, 2 right, 4 middle: the driver's bits
        });
    }

    // A tap where the game reads keys alone is Entrée; in an input box it opens the device's keyboard
    // too. Otherwise a tap is a click there, as a mouse's.
    let keyTap = null; // the pointer whose tap gave a key: its moves are not the mouse's

    // Anywhere about the screen, where a tap is a key.
    screenBox.addEventListener("pointerdown", (event) => {
        const tap = event.pointerType !== "mouse";
        if (tap) showPads(true);
        if (!tap || !(controls & Controls.TapKey) || exitCode !== null) return;
        audioStart();
        event.preventDefault();
        keyTap = event.pointerId;
        pressKey("Enter", false);
    });

    canvas.addEventListener("pointerdown", (event) => {
        const tap = event.pointerType !== "mouse";
        if (tap && controls & Controls.TapKey) return; // the screen's box takes it
        audioStart();
        event.preventDefault();
        canvas.setPointerCapture(event.pointerId);
        if (tap && controls & Controls.Typing) openDeviceKeyboard();
        else keys.focus({ preventScroll: true });
        mouseEvent(event);
    });
    for (const type of ["pointermove", "pointerup", "pointercancel"]) {
        canvas.addEventListener(type, (event) => {
            if (event.pointerId !== keyTap) mouseEvent(event);
        });
        if (type !== "pointermove")
            screenBox.addEventListener(type, (event) => {
                if (event.pointerId === keyTap) keyTap = null;
            });
    }
    canvas.addEventListener("contextmenu", (event) => event.preventDefault());
    document.addEventListener("gesturestart", (event) => event.preventDefault()); // a pinch, where touch-action is not enough

    // ---- The page's own keys, for a touch screen: those the current place takes. ----

    // A key as the keyboard gives it: ; and : are typed as well.
    function pressKey(name, repeat) {
        queue({ kind: EventKind.Key, text: name, repeat });
        if (name.length === 1) queueText(name);
    }

    for (const button of padButtons) {
        let timer = 0;
        button.release = () => {
            clearTimeout(timer);
            timer = 0;
            button.classList.remove("held");
        };
        button.addEventListener("pointerdown", (event) => {
            event.preventDefault(); // keeps the focus on the keyboard's field
            audioStart();
            button.setPointerCapture(event.pointerId);
            button.release();
            button.classList.add("held");
            pressKey(button.dataset.key, false);
            const again = () => {
                pressKey(button.dataset.key, true);
                timer = setTimeout(again, RepeatInterval);
            };
            timer = setTimeout(again, RepeatDelay);
        });
        for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) button.addEventListener(type, button.release);
        button.addEventListener("contextmenu", (event) => event.preventDefault());
    }

    // A touch screen shows the keys, and the line that names them just under the screen; otherwise
    // the line stands in the bar below, beside the full screen button.
    const touchScreen = window.matchMedia("(any-pointer: coarse)");
    const bar = document.getElementById("bar");
    function showPads(shown) {
        if (document.body.classList.contains("touch") === shown) return;
        document.body.classList.toggle("touch", shown);
        for (const pad of pads) pad.hidden = !shown;
        if (shown) screenBox.insertBefore(keyLine, canvas.nextSibling);
        else bar.prepend(keyLine);
        fit();
    }
    touchScreen.addEventListener("change", () => showPads(touchScreen.matches));

    // Where the game stands: the tab's title, the line under the screen, and the keys shown.
    function place(title, line, placeControls) {
        document.title = title;
        keyLine.textContent = line;
        controls = placeControls;
        for (const button of padButtons) {
            const taken = (Number(button.dataset.control) & controls) !== 0;
            button.classList.toggle("off", !taken);
            if (!taken) button.release();
        }
        enterButton.textContent = controls & Controls.Fire ? tr("Tir (Entrée)") : tr("Entrée");
        if (!(controls & Controls.Typing)) closeDeviceKeyboard();
    }

    // ---- The settings of the last game, kept in the browser ----

    function keptSettings() {
        try {
            return window.localStorage.getItem(SettingsKey);
        } catch {
            return null; // no storage (a private window may refuse it): the game's own settings
        }
    }

    function keepSettings(text) {
        try {
            window.localStorage.setItem(SettingsKey, text);
        } catch {}
    }

    function setSettingsAside() {
        try {
            window.localStorage.setItem(`${SettingsKey}.broken`, window.localStorage.getItem(SettingsKey));
            window.localStorage.removeItem(SettingsKey);
        } catch {}
    }

    // ?fresh starts with the game's own settings, as kovrel --fresh.
    function settingsArguments() {
        const kept = new URLSearchParams(location.search).has("fresh") ? null : keptSettings();
        return kept === null ? [] : ["--settings", kept];
    }

    // ---- The speaker: a square wave that Sound and NoSound switch, started by the first gesture. ----

    const speaker = { shortest: 0.012, fade: 0.001, volume: 0.2 };
    let audio = null;
    let frequency = 0; // what the game sounds, heard or not

    // The speaker on an audio context; tone(hertz, at) switches it at the context's time at.
    function makeSpeaker(audioContext) {
        const oscillator = audioContext.createOscillator();
        oscillator.type = "square";
        const gain = audioContext.createGain();
        gain.gain.value = 0;
        oscillator.connect(gain).connect(audioContext.destination);
        oscillator.start();
        const level = gain.gain;
        let sounding = 0;
        let toneStart = 0;
        return {
            context: audioContext,
            tone(hertz, at) {
                const heard = hertz > 0 && hertz <= HighestAudible ? hertz : 0;
                if (heard !== 0) {
                    oscillator.frequency.setValueAtTime(heard, at);
                    if (sounding === 0) {
                        // Anything still planned for the last tone gives way to this one.
                        level.cancelScheduledValues(at);
                        level.setValueAtTime(0, at);
                        level.linearRampToValueAtTime(speaker.volume, at + speaker.fade);
                        toneStart = at;
                    }
                } else if (sounding !== 0) {
                    // A tone lasts at least the shortest tone, as in the window.
                    const end = Math.max(at, toneStart + speaker.shortest);
                    level.setValueAtTime(speaker.volume, end);
                    level.linearRampToValueAtTime(0, end + speaker.fade);
                }
                sounding = heard;
            },
        };
    }

    function audioStart() {
        if (audio || !window.AudioContext) return;
        audio = makeSpeaker(new AudioContext());
        audio.offset = null;
        if (document.hidden) audioPause();
        if (frequency !== 0) tone(frequency);
    }

    function audioPause() {
        if (audio) audio.context.suspend();
    }

    function audioResume() {
        if (!audio) return;
        audio.offset = null; // the game's clock stood still meanwhile
        audio.context.resume();
    }

    // The game's clock on the audio clock, a little ahead of it, so that changes keep their spacing.
    function audioTime() {
        const t = now() / 1000;
        if (audio.offset === null || t + audio.offset < audio.context.currentTime)
            audio.offset = audio.context.currentTime + AudioLatency - t;
        return t + audio.offset;
    }

    function tone(hertz) {
        frequency = hertz;
        if (audio) audio.tone(hertz, audioTime());
    }

    // ---- The end of the program ----

    // message: what the program says of its end (a network game's), in place of the usual line.
    function ended(code, message = "") {
        exitCode = code;
        tone(0);
        for (const box of [networkBox, leaveBox]) if (box.open) box.close();
        document.getElementById("ended-text").textContent =
            message || (code === 0 ? tr("Kovrel est terminé.") : tr("Kovrel s'est arrêté (code %s).", code));
        document.getElementById("ended").hidden = false;
        const restart = document.getElementById("restart");
        // After a network game the page starts again on its own, out of the room.
        restart.addEventListener("click", () => (network.action ? location.assign(pageAddress("")) : location.reload()));
        restart.focus();
    }

    // ---- Network play: a room on the relay that served the page ----

    // Room codes as the relay makes them; typed in any case, spaces and dashes left out.
    const RoomCode = /^[2-9A-HJKMNP-Z]{10}$/;
    const LongestName = 24;
    const NameKept = "kovrel-nom"; // local storage: the name last given
    // Session storage: the tab's secret in a room, so that the tab loaded again comes back to its seats.
    const tokenKept = (code) => `kovrel-salle-${code}`;

    const networkBox = document.getElementById("network-box");
    const networkForm = document.getElementById("network-form");
    const networkName = document.getElementById("network-name");
    const networkCode = document.getElementById("network-code");
    const networkError = document.getElementById("network-error");
    const leaveBox = document.getElementById("leave-box");
    const networkButton = document.getElementById("network");
    const inviteButton = document.getElementById("invite");
    const inviteNote = document.getElementById("invite-note");

    // What this load of the page does in a room: action "open", "join" or "watch", or null.
    const network = { action: null, code: "", name: "", token: "" };

    function boxOpen() {
        return networkBox.open || leaveBox.open;
    }

    // Storage may be refused (a private window, the user's settings): the page does without.
    function kept(storage, key) {
        try {
            return storage.getItem(key) || "";
        } catch {
            return "";
        }
    }

    function keep(storage, key, value) {
        try {
            if (value === null) storage.removeItem(key);
            else storage.setItem(key, value);
        } catch {}
    }

    const roomCode = (text) => (text || "").toUpperCase().replace(/[\s-]/g, "");

    function nameProblem(name) {
        const length = [...name].length;
        if (length === 0) return tr("Donnez votre nom.");
        if (length > LongestName) return tr("Un nom a %s caractères au plus.", LongestName);
        if (/[\u0000-\u001f\u007f-\u009f]/.test(name)) return tr("Ce nom a un caractère qui ne s'écrit pas.");
        return "";
    }

    const codeProblem = (code) => (RoomCode.test(code) ? "" : tr("Un code de salle a 10 lettres et chiffres."));

    const show = (id, shown) => (document.getElementById(id).hidden = !shown);

    // mode "choose": open a room, or join or watch one by its code, which loads the page again for it;
    // "name": the page was loaded for network.action, and wants the name before the program starts.
    function showNetworkBox(mode, error = "") {
        networkBox.dataset.mode = mode;
        const named = mode === "name";
        document.getElementById("network-joining").textContent =
            network.action === "open" ? tr("Nouvelle salle") : tr("Salle %s", network.code);
        show("network-joining", named);
        show("network-open-choice", !named || network.action === "open");
        show("network-code-choice", !named);
        show("network-join", !named || network.action !== "open");
        show("network-watch", !named || network.action !== "open");
        networkName.value = network.name || kept(localStorage, NameKept);
        networkCode.value = "";
        networkError.textContent = error;
        if (!networkBox.open) networkBox.showModal();
        (named && networkName.value ? document.getElementById(`network-${network.action}`) : networkName).focus();
    }

    networkForm.addEventListener("submit", (event) => {
        const choice = event.submitter ? event.submitter.value : network.action || "join";
        const named = networkBox.dataset.mode === "name";
        if (choice === "cancel") {
            if (named) location.assign(pageAddress("")); // no room without a name: the page alone
            return;
        }
        const name = networkName.value.trim();
        const code = named ? network.code : roomCode(networkCode.value);
        const problem = nameProblem(name) || (choice === "open" ? "" : codeProblem(code));
        if (problem) {
            event.preventDefault();
            networkError.textContent = problem;
            return;
        }
        keep(localStorage, NameKept, name);
        if (named) {
            network.name = name;
            network.action = choice;
            startProgram();
        } else {
            location.assign(pageAddress(choice === "open" ? "ouvrir" : roomQuery(code, choice === "watch")));
        }
    });
    networkBox.addEventListener("close", () => exitCode === null && keys.focus({ preventScroll: true }));
    networkButton.addEventListener("click", () => showNetworkBox("choose"));

    const roomQuery = (code, watch) => `salle=${code}${watch ? "&regarder" : ""}`;

    // The page again with query, keeping what its address set besides (the seed, which a room it opens
    // takes too, the language, the tests' hooks).
    function pageAddress(query) {
        let address = `${location.pathname}?${query}`;
        for (const name of ["seed", "lang", "relais"])
            if (search.has(name)) address += `&${name}=${encodeURIComponent(search.get(name))}`;
        if (search.has("test")) address += "&test";
        return address.replace("?&", "?").replace(/\?$/, "");
    }

    // The room's link, to send to the others: with the relays the page was given.
    const roomLink = (code) =>
        `${location.origin}${location.pathname}?${roomQuery(code, false)}` +
        (goodRelays().length ? `&relais=${encodeURIComponent(goodRelays().join(","))}` : "");

    // The room this page is in, as the relay named it: the link and a reload now come back to it.
    function room(code, token) {
        network.code = code;
        if (token !== "-") keep(sessionStorage, tokenKept(code), token);
        history.replaceState(null, "", pageAddress(roomQuery(code, network.action === "watch")));
        networkButton.hidden = true;
        inviteButton.hidden = false;
    }

    // This tab left the room for good: a reload does not come back.
    function roomLeft() {
        keep(sessionStorage, tokenKept(network.code), null);
    }

    // The link to the room, on the clipboard, and said beside the button (to copy by hand where the
    // browser keeps the clipboard from the page).
    async function invite() {
        const link = roomLink(network.code);
        let copied = false;
        try {
            await navigator.clipboard.writeText(link);
            copied = true;
        } catch {
            copied = copyBySelection(link);
        }
        inviteNote.textContent = copied ? tr("Lien copié : %s", link) : tr("Lien à envoyer : %s", link);
        keys.focus({ preventScroll: true });
    }

    // Where the page is not a secure origin (a relay on the local network, over http) the clipboard's
    // interface is missing; a selection copied still works there.
    function copyBySelection(text) {
        const field = document.createElement("textarea");
        field.value = text;
        field.setAttribute("readonly", "");
        document.body.append(field);
        field.select();
        let copied = false;
        try {
            copied = document.execCommand("copy");
        } catch {}
        field.remove();
        return copied;
    }

    inviteButton.addEventListener("mousedown", (event) => event.preventDefault()); // keeps the keyboard
    inviteButton.addEventListener("click", invite);

    // "Quitter la partie en réseau ?": true for Oui. Esc is Non; ← and → go from one button to the other.
    function askLeave() {
        return new Promise((resolve) => {
            leaveBox.returnValue = "";
            leaveBox.addEventListener(
                "close",
                () => {
                    keys.focus({ preventScroll: true });
                    resolve(leaveBox.returnValue === "yes");
                },
                { once: true },
            );
            leaveBox.showModal();
        });
    }

    leaveBox.addEventListener("keydown", (event) => {
        if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
        const buttons = [...leaveBox.querySelectorAll("button")];
        const at = buttons.indexOf(document.activeElement);
        buttons[(at + (event.key === "ArrowLeft" ? buttons.length - 1 : 1)) % buttons.length].focus();
        event.preventDefault();
    });

    // ---- What the program calls (src/hosts/web/page.cpp) ----

    const page = {
        now,
        sleep,
        nextEvent: () => events.shift() || null,
        // What comes from the network is input for the program: one event for the messages that came
        // since it last looked, one for each change of the connection.
        networkArrived(connection) {
            if (connection || events.at(-1)?.kind !== EventKind.Message)
                queue({ kind: connection ? EventKind.Connection : EventKind.Message });
        },
        present,
        // The screen of the first wait point is on the canvas since its last frame.
        firstShown: (label) => performance.mark("kovrel-shown", { startTime: presentedAt, detail: label }),
        tone,
        start(names, shortestToneMs, fadeMs, volume) {
            gameKeys = new Set(names);
            speaker.shortest = shortestToneMs / 1000;
            speaker.fade = fadeMs / 1000;
            speaker.volume = volume;
            loading.hidden = true;
        },
        ended,
        place,
        keepSettings,
        setSettingsAside,
        room,
        roomLeft,
        askLeave,
        waiting(text) {
            loading.textContent = text;
            loading.hidden = text === "";
        },
    };

    // ---- Hooks for the tests, which compare the page with kovrel-replay ----

    function base64(bytes) {
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        return btoa(text);
    }

    function text(pointer) {
        return module.UTF8ToString(pointer);
    }

    const testHooks = {
        ready: () => module !== null,
        label: () => text(module._kovrel_wait_label()),
        passes: () => module._kovrel_wait_passes(),
        state: () => text(module._kovrel_state_json()),
        text: () => text(module._kovrel_text_screen()),
        dump() {
            const data = module._kovrel_video_dump();
            return base64(module.HEAPU8.subarray(data, data + module._kovrel_video_dump_size()));
        },
        pointer() {
            const [visible, x, y] = text(module._kovrel_pointer()).split(" ").map(Number);
            return { visible: visible === 1, x, y };
        },
        presented: () => module._kovrel_presented() === 1,
        inputTaken: () => events.length === 0 && module._kovrel_input_taken() === 1,
        keyLog: () => text(module._kovrel_key_log()),
        recording: () => text(module._kovrel_recording()),
        // The program goes on to the first wait point whose label starts with prefix, once it has
        // taken all its input, and stands there (held() tells): as kovrel-replay's await.
        goOnUntil(prefix) {
            module.ccall("kovrel_go_on_until", null, ["string"], [prefix]);
            if (sleeper) sleeper();
        },
        held: () => module._kovrel_held() === 1,
        // How many pixels of the canvas differ from what the program would present now.
        frameDifference() {
            const data = module._kovrel_expected_frame();
            const expected = module.HEAPU8.subarray(data, data + Width * Height * 4);
            const shown = context.getImageData(0, 0, Width, Height).data;
            let differing = 0;
            for (let i = 0; i < expected.length; i += 4)
                if (expected[i] !== shown[i] || expected[i + 1] !== shown[i + 1] || expected[i + 2] !== shown[i + 2])
                    ++differing;
            return differing;
        },
        canvas: () => base64(new Uint8Array(context.getImageData(0, 0, Width, Height).data.buffer)),
        exitCode: () => exitCode,
        clock: now,
        audioState: () => (audio ? audio.context.state : "none"),
        speaker: () => ({ ...speaker }),
        // The speaker's sound for tone changes [seconds, hertz], rendered off line at 44.1 kHz.
        async speakerSound(changes, seconds) {
            const rate = 44100;
            const offline = new OfflineAudioContext(1, Math.round(rate * seconds), rate);
            const test = makeSpeaker(offline);
            for (const [at, hertz] of changes) test.tone(hertz, at);
            const samples = (await offline.startRendering()).getChannelData(0);
            return base64(new Uint8Array(samples.buffer));
        },
    };
    // Only a page loaded for a test (?test in its address) offers them.
    if (new URLSearchParams(location.search).has("test")) window.kovrel = testHooks;

    // ---- Start ----

    const search = new URLSearchParams(location.search);

    // ?seed=N, a whole number from 0 to 4294967295, fixes the random draws; anything else is said on the
    // console, and the game draws at random.
    function seedArguments() {
        const seed = search.get("seed");
        if (seed === null) return [];
        if (/^\d{1,10}$/.test(seed) && Number(seed) <= 0xffffffff) return ["--seed", seed];
        const shown = JSON.stringify(seed.length > 20 ? `${seed.slice(0, 20)}…` : seed);
        console.error(tr("Kovrel : ?seed=%s n'est pas un nombre de 0 à 4294967295 ; la graine est tirée au hasard.", shown));
        return [];
    }

    translatePage();
    offerLanguages();

    // The relays of the page's rooms: those ?relais=A,B names (ADDRESS[:PORT] each: nodes that share
    // their rooms, tried in turn), else the relay that served the page. What is not an address is said
    // and left out, so that nothing else goes into the relays' addresses.
    const RelayAddress = /^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9.-]+)(:\d{1,5})?$/;
    const namedRelays = () => (search.get("relais") || "").split(",").filter(Boolean);
    const goodRelays = () => namedRelays().filter((address) => RelayAddress.test(address));
    function relays() {
        for (const address of namedRelays().filter((a) => !RelayAddress.test(a)))
            console.error(tr("Kovrel : ?relais= : %s n'est pas une adresse de relais ; elle est laissée de côté.", JSON.stringify(address)));
        return goodRelays().length ? goodRelays() : [location.host];
    }

    function programArguments() {
        const options = ["--lang", language, ...seedArguments(), ...settingsArguments()];
        if (!network.action) return options;
        const scheme = location.protocol === "https:" ? "wss:" : "ws:";
        for (const relay of relays()) options.push("--relay", `${scheme}//${relay}/kovrel`);
        options.push("--name", network.name);
        if (network.action === "open") options.push("--open");
        else options.push(`--${network.action}`, network.code);
        if (network.token) options.push("--token", network.token);
        return options;
    }

    let presentedOnce = false;
    // Once the program's WebAssembly is compiled and its data files are in (index.html asked for both
    // first), it runs from its runtime's set-up to its first frame without a pause.
    function startProgram() {
        performance.mark("kovrel-module");
        Promise.all([window.kovrelCompiled, window.kovrelData]).then(([compiled, data]) => runProgram(compiled, data), (error) => ended(1, error.message));
    }

    function runProgram(compiled, data) {
        KovrelModule({
            kovrelPage: page,
            arguments: programArguments(),
            print: (line) => console.log(line),
            printErr: (line) => console.error(line),
            onAbort: () => ended(1),
            onRuntimeInitialized: () => performance.mark("kovrel-runtime"),
            // kovrel.js fetches the data itself when the page's fetch failed.
            getPreloadedPackage: (name, size) => (data && data.byteLength === size ? data : null),
            instantiateWasm(imports, receive) {
                let instance;
                try {
                    instance = new WebAssembly.Instance(compiled, imports);
                } catch {
                    // Where the browser will not instantiate a module this large at once on its main thread.
                    WebAssembly.instantiate(compiled, imports).then(receive, (error) => ended(1, error.message));
                    return {};
                }
                receive(instance);
                return {};
            },
        }).then((ready) => {
            module = ready;
            // Kept for offline play (service-worker.js), where the browser allows it: a secure or local
            // address. Once the game has started, so that the worker's fetching all the files does not
            // slow the first visit's own.
            if ("serviceWorker" in navigator && window.isSecureContext)
                navigator.serviceWorker.register("service-worker.js").catch((error) => console.warn(`Kovrel : ${error.message}`));
        });
    }

    // ?ouvrir opens a room; ?salle=CODE joins the room, or watches it with &regarder.
    if (search.has("salle")) {
        network.action = search.has("regarder") ? "watch" : "join";
        network.code = roomCode(search.get("salle"));
        network.token = kept(sessionStorage, tokenKept(network.code));
    } else if (search.has("ouvrir")) {
        network.action = "open";
    }
    network.name = network.action ? kept(localStorage, NameKept) : "";
    bar.prepend(keyLine);
    showPads(touchScreen.matches);
    fit();
    keys.focus({ preventScroll: true });
    if (network.action && network.action !== "open" && codeProblem(network.code)) {
        network.action = null;
        startProgram();
        showNetworkBox("choose", tr("Le code de salle de ce lien n'est pas valide."));
    } else if (network.action && !network.token && nameProblem(network.name)) {
        loading.hidden = true;
        showNetworkBox("name");
    } else {
        startProgram();
    }
})();
