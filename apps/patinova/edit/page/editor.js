'use strict';
// The editor page: draws the host's rollouts as the server describes them
// and sends the user's actions back. It decides nothing about the map: every
// value, range, text and picture comes from the server, and every change is
// made there (a refused change is shown and the page redraws what the server
// holds).
(function () {
  const token = new URLSearchParams(location.search).get('token') || '';
  // Dialog units to pixels for an 8-point dialog font.
  const DLU_X = 1.5, DLU_Y = 1.625;

  const $ = (id) => document.getElementById(id);
  const panel = $('panel');
  const tooltip = $('tooltip');
  const popover = $('popover');
  let state = null;
  let stateVersion = -1;
  let previewSerial = -1;
  let openedSerial = 0;
  let answeredSerial = 0;
  let busy = false;
  const rolloutEls = new Map();  // rollout id -> {root, body, controls: Map(key -> element)}

  function headers(json) {
    const h = { 'X-Patinova-Token': token };
    if (json) h['Content-Type'] = 'application/json';
    return h;
  }

  async function request(path, body) {
    const opt = body === undefined
      ? { headers: headers(false) }
      : { method: 'POST', headers: headers(true), body: JSON.stringify(body) };
    const res = await fetch(path, opt);
    let data;
    try { data = await res.json(); } catch (e) { data = { error: 'unreadable reply (' + res.status + ')' }; }
    if (!res.ok) {
      const err = new Error(data.error || res.statusText);
      err.data = data;
      throw err;
    }
    return data;
  }

  function status(text, isError) {
    const s = $('status');
    s.textContent = text || '';
    s.classList.toggle('error', !!isError);
  }

  // One user action; the reply carries the new state. Actions go to the
  // editor one after another, in the order the user made them. body may be
  // a function that makes the action when its turn comes, from the state
  // the actions before it left (null: nothing to send).
  let actionQueue = Promise.resolve();
  function act(body) {
    const run = actionQueue.then(() => actNow(typeof body === 'function' ? body() : body));
    actionQueue = run.catch(() => {});
    return run;
  }
  async function actNow(body) {
    if (!body) return {};
    busy = true;
    try {
      const reply = await request('/api/action', body);
      if (reply.state) applyState(reply.state);
      status(withLabels(reply.message || ''), false);
      return reply;
    } catch (e) {
      e.message = withLabels(e.message);
      status(e.message, true);
      // Show what the server holds again (the refused value is dropped).
      await refreshState(true);
      throw e;
    } finally {
      busy = false;
    }
  }

  async function refreshState(force) {
    try {
      const s = await request('/api/state');
      applyState(s, force);
    } catch (e) {
      status(e.message, true);
    }
  }

  function imageUrl(rollout, control, key) {
    return '/api/image?rollout=' + rollout + '&control=' + control + '&v=' + encodeURIComponent(key) +
      '&token=' + encodeURIComponent(token);
  }

  function px(v, scale) { return Math.round(v * scale) + 'px'; }

  function place(el, c) {
    el.style.left = px(c.rect[0], DLU_X);
    el.style.top = px(c.rect[1], DLU_Y);
    el.style.width = px(c.rect[2], DLU_X);
    // A drop-down list's template height includes its opened list.
    el.style.height = px(c.kind === 'list' ? Math.min(c.rect[3], 12) : c.rect[3], DLU_Y);
  }

  function numberText(v, integer) {
    if (integer) return String(Math.round(v));
    return String(Math.round(v * 1000) / 1000);
  }

  // A control's tip; an edit field without one shows its spinner's.
  function partnerTip(c) {
    if (c.tooltip || c.partner < 0 || !state) return c.tooltip || '';
    for (const r of state.rollouts) {
      if (!r.controls.includes(c)) continue;
      const p = r.controls.find((o) => o.id === c.partner);
      return p ? p.tooltip || '' : '';
    }
    return '';
  }

  // The text a user reads for a control: its own caption (check boxes,
  // radio buttons, push buttons), else the label to its left on the same
  // row ("Upper Edge:" for the UpperEdge field and its map button).
  function rolloutOf(c) { return state ? state.rollouts.find((r) => r.controls.includes(c)) : null; }
  function screenLabel(c) {
    if (['check', 'radio', 'button'].includes(c.kind) && (c.text || '').trim()) return c.text.trim();
    const r = rolloutOf(c);
    if (!r || !c.rect) return '';
    const mid = c.rect[1] + c.rect[3] / 2;
    let best = null;
    for (const o of r.controls) {
      if (o.kind !== 'label' || !o.visible || !(o.text || '').trim()) continue;
      if (o.rect[0] + o.rect[2] > c.rect[0] + 2 || mid < o.rect[1] - 2 || mid > o.rect[1] + o.rect[3] + 2) continue;
      if (!best || o.rect[0] > best.rect[0]) best = o;
    }
    return best ? best.text.trim().replace(/\s*:\s*$/, '') : '';
  }
  // Internal parameter name -> the label on screen, for messages.
  function labelsByName() {
    const out = new Map();
    for (const r of (state && state.rollouts) || [])
      for (const c of r.controls) {
        if (!c.paramName || out.has(c.paramName) || c.kind === 'map') continue;
        const l = screenLabel(c);
        if (l) out.set(c.paramName, l);
      }
    return out;
  }
  // "UpperEdge: 9 is outside ..." -> "Upper Edge: 9 is outside ...".
  function withLabels(text) {
    if (!text) return text;
    const m = /^([A-Za-z][A-Za-z0-9]*): /.exec(text);
    if (!m) return text;
    const l = labelsByName().get(m[1]);
    return l && l !== m[1] ? l + text.slice(m[1].length) : text;
  }
  // A tip for a control whose template gives none, from what it does.
  function fallbackTip(c) {
    const l = screenLabel(c);
    switch (c.kind) {
      case 'map': return 'Map for ' + (l || 'this value') + ': click to pick None, Noise, Bitmap or Color, which then sets it per point';
      case 'list': return (l ? l + ': ' : '') + 'pick an entry of the list';
      case 'image': return 'The picture of the preset chosen in the list';
      case 'radio': return (c.text || '').trim() + ' (one of the choices of its group)';
      case 'check': return 'Switches \u201C' + l + '\u201D on or off';
      case 'button':
        if (/web/i.test(c.text || '')) return 'Opens ' + l + ' in a new tab (its address is set in patinova.ini)';
        return l ? 'Does \u201C' + l + '\u201D' : '';
      case 'color': return 'The colour ' + (l || '') + ': click for the colour picker';
      case 'file': return 'Picks the image file';
      default: return l ? l : '';
    }
  }

  function tipText(c) {
    let t = partnerTip(c) || fallbackTip(c);
    if ((c.kind === 'spinner' || c.kind === 'edit') && c.range) {
      const r = 'Range ' + numberText(c.range[0], c.integer) + ' to ' + numberText(c.range[1], c.integer) +
        (c.length ? ' (scene units)' : '');
      return { text: t, range: r };
    }
    return { text: t, range: '' };
  }

  // Colours are stored linear, as the renderer blends them, and shown as the
  // sRGB colour the delivered PNG turns them into: a colour picked as #803020
  // renders as #803020 where it is not blended.
  function toSrgb(v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * Math.pow(v, 1 / 2.4) - 0.055; }
  function toLinear(s) { return s <= 0.04045 ? s / 12.92 : Math.pow((s + 0.055) / 1.055, 2.4); }
  function srgbByte(v) { return Math.max(0, Math.min(255, Math.round(toSrgb(Math.max(0, v)) * 255))); }
  function colorHex(rgba) {
    const h = (v) => ('0' + srgbByte(v).toString(16)).slice(-2);
    return '#' + h(rgba[0]) + h(rgba[1]) + h(rgba[2]);
  }

  // The element for one control, made once; update() brings it up to date.
  function makeControl(r, c) {
    let el;
    const ids = { rollout: r.id, control: c.id };
    switch (c.kind) {
      case 'group':
        el = document.createElement('div');
        el.appendChild(document.createElement('span'));
        break;
      case 'button':
        el = document.createElement('button');
        el.type = 'button';
        el.addEventListener('click', () => act({ action: 'button', rollout: ids.rollout, control: ids.control }).catch(() => {}));
        break;
      case 'check':
      case 'radio': {
        el = document.createElement('label');
        const input = document.createElement('input');
        input.type = c.kind === 'check' ? 'checkbox' : 'radio';
        if (c.kind === 'radio') input.name = 'radio-' + r.id + '-' + c.radioGroup;
        const span = document.createElement('span');
        el.appendChild(input);
        el.appendChild(span);
        input.addEventListener('change', () => {
          if (c.kind === 'check') act({ action: 'check', rollout: ids.rollout, control: ids.control, on: input.checked }).catch(() => {});
          else act({ action: 'radio', rollout: ids.rollout, control: ids.control }).catch(() => {});
        });
        break;
      }
      case 'list':
        el = document.createElement('select');
        el.addEventListener('change', () => act({ action: 'list', rollout: ids.rollout, control: ids.control, index: el.selectedIndex }).catch(() => {}));
        break;
      case 'edit':
        el = document.createElement('input');
        el.type = 'text';
        el.spellcheck = false;
        // Enter applies what was typed; Escape puts back the value shown
        // before, so nothing changes (no change event follows).
        el.addEventListener('keydown', (e) => {
          if (e.key === 'Enter') el.blur();
          if (e.key === 'Escape') { update(el, el._c, true); el.blur(); }
          // Arrow keys step the partner spinner (Shift: 10 steps).
          if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
            const sp = document.getElementById('c-' + ids.rollout + '-' + el._c.partner);
            if (sp && sp._nudge) {
              e.preventDefault();
              el.dataset.follow = '1';  // show the stepped value while focused
              sp._nudge((e.key === 'ArrowUp' ? 1 : -1) * (e.shiftKey ? 10 : 1));
            }
          }
        });
        el.addEventListener('input', () => { delete el.dataset.follow; });
        el.addEventListener('wheel', (e) => {
          const sp = document.getElementById('c-' + ids.rollout + '-' + el._c.partner);
          if (sp && sp._nudge && document.activeElement !== el) {
            e.preventDefault();
            sp._nudge((e.deltaY < 0 ? 1 : -1) * (e.shiftKey ? 10 : 1));
          }
        }, { passive: false });
        el.addEventListener('change', () => {
          act({ action: 'spinner_text', rollout: ids.rollout, control: ids.control, text: el.value })
            .then(() => el.classList.remove('bad'), () => el.classList.add('bad'));
        });
        break;
      case 'spinner': {
        el = document.createElement('div');
        const up = document.createElement('button');
        const down = document.createElement('button');
        up.type = down.type = 'button';
        up.textContent = '\u25B2';
        down.textContent = '\u25BC';
        up.tabIndex = down.tabIndex = -1;
        el.appendChild(up);
        el.appendChild(down);
        // Each click counts: the step is taken from the value the actions
        // before it left, when its turn comes, however fast the clicks are.
        const nudge = (dir) => {
          act(() => {
            const cur = el._c;
            let step = cur.step;
            if (!step) step = cur.integer ? 1 : Math.max(0.1, Math.abs(cur.value) * 0.01);
            let v = cur.value + dir * step;
            if (cur.range) v = Math.min(cur.range[1], Math.max(cur.range[0], v));
            if (cur.integer) v = Math.round(v);
            if (v === cur.value) return null;  // at the end of the range
            return { action: 'spinner', rollout: ids.rollout, control: ids.control, value: v };
          }).catch(() => {});
        };
        up.addEventListener('click', (e) => nudge(e.shiftKey ? 10 : 1));
        down.addEventListener('click', (e) => nudge(e.shiftKey ? -10 : -1));
        el._nudge = nudge;
        // The wheel over the spinner or its field, one step a notch (Shift: 10).
        el.addEventListener('wheel', (e) => { e.preventDefault(); nudge((e.deltaY < 0 ? 1 : -1) * (e.shiftKey ? 10 : 1)); }, { passive: false });
        // Dragging the spinner up or down: a step every 4 pixels (Shift: 10).
        el.addEventListener('pointerdown', (e) => {
          if (e.button !== 0) return;
          const y0 = e.clientY;
          let done = 0, moved = false;
          const move = (m) => {
            const steps = Math.trunc((y0 - m.clientY) / 4);
            if (steps !== done) { moved = true; nudge((steps - done) * (m.shiftKey ? 10 : 1)); done = steps; }
          };
          const end = () => {
            window.removeEventListener('pointermove', move);
            window.removeEventListener('pointerup', end);
            // A drag is not also a click on the arrow it started on.
            if (moved) window.addEventListener('click', (c) => { c.stopPropagation(); c.preventDefault(); }, { capture: true, once: true });
          };
          window.addEventListener('pointermove', move);
          window.addEventListener('pointerup', end);
        });
        break;
      }
      case 'color': {
        el = document.createElement('div');
        el.tabIndex = 0;
        el.addEventListener('click', () => openColorPopover(el, ids.rollout, el._c));
        break;
      }
      case 'map':
        el = document.createElement('button');
        el.type = 'button';
        el.addEventListener('click', () => openMapPopover(el, r.id, el._c));
        break;
      case 'file':
        el = document.createElement('button');
        el.type = 'button';
        el.addEventListener('click', () => openFilePopover(el, r.id, el._c));
        break;
      case 'image':
        el = document.createElement('img');
        el.alt = '';
        break;
      default:
        el = document.createElement('div');
        break;
    }
    el.classList.add('ctl', c.kind);
    el.dataset.rollout = r.id;
    el.dataset.control = c.id;
    el.dataset.kind = c.kind;
    if (c.id >= 0) el.id = 'c-' + r.id + '-' + c.id;
    el.addEventListener('mouseenter', (e) => showTip(el, e));
    el.addEventListener('mousemove', (e) => moveTip(e));
    el.addEventListener('mouseleave', hideTip);
    return el;
  }

  function update(el, c, force) {
    el._c = c;
    place(el, c);
    el.classList.toggle('hidden', !c.visible);
    el.classList.toggle('disabled', !c.enabled);
    el.dataset.param = c.paramName || '';
    if (c.kind !== 'label' && c.kind !== 'group') el.dataset.tip = tipText(c).text;
    const focused = document.activeElement === el;
    switch (c.kind) {
      case 'label':
        el.textContent = c.text;
        el.classList.toggle('grid-empty', c.text.trim() === '- - -');
        el.classList.toggle('helptext', c.rect[3] >= 24);
        break;
      case 'group':
        el.firstChild.textContent = c.text;
        break;
      case 'button':
        el.textContent = c.text;
        el.disabled = !c.enabled;
        break;
      case 'check':
      case 'radio':
        el.firstChild.checked = !!c.checked;
        el.firstChild.disabled = !c.enabled;
        el.lastChild.textContent = c.text;
        break;
      case 'list': {
        // Built again only when its entries change (an option's text comes
        // back with its blanks collapsed, so the entries are kept as sent).
        const items = c.items || [];
        const key = JSON.stringify(items);
        if (el._items !== key) {
          el._items = key;
          el.textContent = '';
          items.forEach((t) => { const o = document.createElement('option'); o.text = t; el.add(o); });
        }
        el.selectedIndex = c.selection;
        el.disabled = !c.enabled;
        break;
      }
      case 'edit':
        if (!focused || force || el.dataset.follow) el.value = c.valueText !== undefined && c.valueText !== '' ? c.valueText : c.text;
        el.disabled = !c.enabled;
        break;
      case 'spinner':
        for (const b of el.querySelectorAll('button')) b.disabled = !c.enabled;
        break;
      case 'color':
        el.style.background = colorHex(c.color);
        el.dataset.color = c.color.map((v) => numberText(v, false)).join(' ');
        break;
      case 'map':
        el.textContent = c.subMapClass ? c.subMapClass : (c.text || 'None');
        el.classList.toggle('set', !!c.subMapClass);
        el.disabled = !c.enabled;
        break;
      case 'file':
        el.textContent = c.text || '...';
        el.title = c.fileName || '';
        el.disabled = !c.enabled;
        break;
      case 'image':
        if (c.image) {
          const src = imageUrl(el.dataset.rollout, c.id, c.image.key);
          if (el.dataset.key !== c.image.key) { el.src = src; el.dataset.key = c.image.key; }
        } else {
          el.removeAttribute('src');
          el.dataset.key = '';
        }
        break;
      default:
        el.textContent = c.text || '';
    }
  }

  function drawRollouts(rollouts) {
    const seen = new Set();
    rollouts.forEach((r, order) => {
      seen.add(r.id);
      let entry = rolloutEls.get(r.id);
      if (!entry) {
        const root = document.createElement('div');
        root.className = 'rollout';
        root.id = 'rollout-' + r.id;
        root.dataset.rollout = r.id;
        const title = document.createElement('button');
        title.type = 'button';
        title.className = 'title';
        title.addEventListener('click', () => act({ action: 'rollout', rollout: r.id, open: !root.classList.contains('open') }).catch(() => {}));
        const body = document.createElement('div');
        body.className = 'body';
        root.appendChild(title);
        root.appendChild(body);
        entry = { root, title, body, controls: new Map() };
        rolloutEls.set(r.id, entry);
      }
      if (panel.children[order] !== entry.root) panel.insertBefore(entry.root, panel.children[order] || null);
      entry.root.style.setProperty('--w', px(r.width, DLU_X));
      entry.root.style.setProperty('--h', px(r.height, DLU_Y));
      entry.title.textContent = r.title;
      entry.root.classList.toggle('open', !!r.open);
      r.controls.forEach((c, i) => {
        const key = i + ':' + c.id + ':' + c.kind;
        let el = entry.controls.get(key);
        if (!el) {
          el = makeControl(r, c);
          entry.controls.set(key, el);
          entry.body.appendChild(el);
        }
        update(el, c, false);
      });
    });
    for (const [id, entry] of rolloutEls) {
      if (!seen.has(id)) { entry.root.remove(); rolloutEls.delete(id); }
    }
  }

  // The mark `id` of kind ('override', 'changed') in a rollout, made on its
  // first use; onClick gets the mark.
  function markButton(entry, id, kind, onClick) {
    let mark = document.getElementById(id);
    if (mark) return mark;
    mark = document.createElement('button');
    mark.type = 'button';
    mark.id = id;
    mark.className = kind;
    mark.dataset.kind = kind;
    mark.addEventListener('click', () => onClick(mark));
    entry.body.appendChild(mark);
    return mark;
  }

  // A mark at each control whose value one of the scene's own shader
  // parameters replaces in mental ray renders; it offers to clear that.
  function overrideText(o) {
    return 'The scene\u2019s parameter \u201C' + o.parameter + ' = ' + o.value + '\u201D replaces this value in ' +
      o.renderer + ' renders, so changes here do not show there.';
  }
  function drawOverrides(rollouts, overrides) {
    const by = new Map();
    for (const o of overrides) for (const name of o.mapParameters) by.set(name, o);
    const keep = new Set();
    for (const r of rollouts) {
      const entry = rolloutEls.get(r.id);
      if (!entry) continue;
      for (const c of r.controls) {
        const o = c.paramName ? by.get(c.paramName) : undefined;
        if (!o || !c.visible || c.kind === 'label' || c.kind === 'group') continue;
        const id = 'ov-' + r.id + '-' + c.id;
        keep.add(id);
        const mark = markButton(entry, id, 'override', (m) => openOverridePopover(m, m._o));
        mark.textContent = '!';
        mark._o = o;
        mark.dataset.parameter = o.parameter;
        mark.title = overrideText(o) + ' Click to clear it.';
        mark.setAttribute('aria-label', mark.title);
        mark.style.left = px(c.rect[0] + c.rect[2] - 3, DLU_X);
        mark.style.top = px(c.rect[1] - 2, DLU_Y);
      }
    }
    for (const mark of document.querySelectorAll('button.override')) if (!keep.has(mark.id)) mark.remove();
  }
  function openOverridePopover(anchor, o) {
    popoverAt(anchor);
    const text = document.createElement('div');
    text.className = 'override-text';
    text.textContent = overrideText(o) + ' Clearing it takes it out of the scene (saved with "Save scene").';
    popover.appendChild(text);
    actions(() => act({ action: 'clear_override', parameter: o.parameter }), 'Clear ' + o.parameter, 'Keep');
  }

  // A mark at each control whose value differs from the one it has after
  // the preset chosen last (before any: a new map's start value); clicking
  // it puts that value back (an undoable change).
  function valueText(v) {
    if (Array.isArray(v)) return v.map((x) => numberText(x, false)).join(' ');
    if (typeof v === 'number') return numberText(v, Number.isInteger(v));
    if (v === null) return 'none';
    if (typeof v === 'object') return v.className || 'a map';
    return String(v);
  }
  function changedFromText(from) {
    if (typeof from !== 'number') return 'a new map\u2019s start value';
    const list = state && state.rollouts.flatMap((r) => r.controls).find((c) => c.id === 1070 && c.kind === 'list');
    const name = list && list.items ? list.items[from] : '';
    return 'the preset \u201C' + (name || from) + '\u201D';
  }
  function drawChanged(rollouts, changed, from) {
    const by = new Map(changed.map((c) => [c.parameter, c]));
    const keep = new Set();
    for (const r of rollouts) {
      const entry = rolloutEls.get(r.id);
      if (!entry) continue;
      const marked = new Set();  // one mark a parameter (a field and its spinner share one)
      for (const c of r.controls) {
        const ch = c.paramName ? by.get(c.paramName) : undefined;
        if (!ch || !c.visible || ['label', 'group', 'spinner'].includes(c.kind) || marked.has(c.paramName)) continue;
        marked.add(c.paramName);
        const id = 'ch-' + r.id + '-' + c.id;
        keep.add(id);
        const mark = markButton(entry, id, 'changed',
          (m) => act({ action: 'reset_parameter', parameter: m.dataset.parameter }).catch(() => {}));
        const label = screenLabel(c) || c.paramName;
        mark.dataset.parameter = c.paramName;
        mark.title = label + ': changed from ' + changedFromText(from) + ' (' + valueText(ch.value) + '). Click to reset it.';
        mark.setAttribute('aria-label', mark.title);
        mark.style.left = px(c.rect[0], DLU_X) ;
        mark.style.top = px(c.rect[1] + c.rect[3], DLU_Y);
        mark.style.width = px(Math.min(c.rect[2], 20), DLU_X);
      }
    }
    for (const mark of document.querySelectorAll('button.changed')) if (!keep.has(mark.id)) mark.remove();
  }

  // The search box: controls whose label on screen (or caption) holds the
  // text stay bright, the others are dimmed, rollouts without a match (in
  // their controls or their title) are hidden and closed ones with a match
  // are opened.
  function searchText(c) {
    if (c.kind === 'label') return (c.text || '').trim();
    if (c.kind === 'group') return '';
    return [screenLabel(c), (c.kind === 'button' || c.kind === 'check' || c.kind === 'radio') ? c.text || '' : ''].join(' ');
  }
  const openedBySearch = new Set();
  function applySearch(openMatches) {
    const q = $('search').value.trim().toLowerCase();
    let total = 0;
    for (const r of (state && state.rollouts) || []) {
      const entry = rolloutEls.get(r.id);
      if (!entry) continue;
      // A rollout whose title holds the text shows all its controls.
      const titleHit = !!q && (r.title || '').toLowerCase().includes(q);
      entry.title.classList.toggle('match', titleHit);
      let hits = titleHit ? 1 : 0;
      for (const el of entry.controls.values()) {
        const c = el._c;
        const hit = !!q && c.visible && searchText(c).toLowerCase().includes(q);
        el.classList.toggle('match', hit);
        el.classList.toggle('dim', !!q && !hit && !titleHit);
        if (hit) ++hits;
      }
      total += hits;
      entry.root.classList.toggle('no-match', !!q && hits === 0);
      if (openMatches && q && hits && !r.open) {
        openedBySearch.add(r.id);
        act({ action: 'rollout', rollout: r.id, open: true }).catch(() => {});
      }
    }
    const n = $('search-count');
    n.textContent = q ? (total ? total + (total === 1 ? ' match' : ' matches') : 'no control is labelled so') : '';
  }
  $('search').addEventListener('input', () => applySearch(true));
  $('search').addEventListener('keydown', (e) => { if (e.key === 'Escape') { $('search').value = ''; applySearch(false); } });

  // The scene's objects with their IDs to edit; an ID that an object of
  // another name has too is flagged. A click on a name (or on the object in
  // the preview) outlines the object there.
  let objectsKey = '';
  let selectedObject = -1;
  function drawObjects(objects) {
    objects = objects || [];
    const key = JSON.stringify(objects);
    if (key === objectsKey) return;
    objectsKey = key;
    const body = $('objects').tBodies[0];
    body.textContent = '';
    objects.forEach((o, i) => {
      const tr = document.createElement('tr');
      tr.dataset.index = String(i);
      tr.classList.toggle('duplicate', !!o.duplicate);
      tr.classList.toggle('selected', i === selectedObject);
      const num = document.createElement('td');
      num.textContent = String(i + 1);
      const name = document.createElement('td');
      name.className = 'name';
      name.textContent = o.name || '(unnamed)';
      name.title = 'Outline this object in the preview';
      name.addEventListener('click', () => selectObject(selectedObject === i ? -1 : i));
      const cell = document.createElement('td');
      cell.className = 'label';
      const input = document.createElement('input');
      input.type = 'number';
      input.className = 'object-id';
      input.min = '0';
      input.max = '2147483647';
      input.step = '1';
      input.value = String(o.label);
      input.setAttribute('aria-label', 'Object ID of ' + (o.name || 'object ' + (i + 1)));
      input.title = 'Object ID (0: none); exclusion lists and the ID passes pick objects by it';
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') input.blur();
        if (e.key === 'Escape') { input.value = String(o.label); input.blur(); }
      });
      input.addEventListener('change', () => {
        act({ action: 'object_id', index: i, label: input.value === '' ? -1 : Number(input.value) })
          .catch(() => { input.value = String(o.label); });
      });
      cell.appendChild(input);
      const note = document.createElement('td');
      note.className = 'dup-note';
      if (o.duplicate) {
        const others = objects.filter((x, k) => k !== i && x.label === o.label && x.name !== o.name).map((x) => x.name || '(unnamed)');
        note.textContent = 'shared';
        note.title = tr.title = 'Object ID ' + o.label + ' is also the ID of ' + Array.from(new Set(others)).join(', ');
      }
      [num, name, cell, note].forEach((td) => tr.appendChild(td));
      body.appendChild(tr);
    });
  }
  function selectObject(i) {
    selectedObject = i;
    for (const tr of $('objects').tBodies[0].rows) tr.classList.toggle('selected', Number(tr.dataset.index) === i);
    drawHighlight();
  }
  function drawHighlight() {
    const h = $('preview-highlight');
    const p = shownPreview;
    if (selectedObject < 0 || !p || !p.layers || !p.layers.ready) { h.hidden = true; h.removeAttribute('src'); return; }
    h.src = '/api/layer?object=' + selectedObject + '&n=' + p.serial + '&token=' + encodeURIComponent(token);
    h.hidden = false;
  }

  function drawMessage(m) {
    const modal = $('modal');
    // A box the user has answered stays closed while the answer travels.
    if (!m || m.serial <= answeredSerial) { modal.hidden = true; modal.dataset.serial = ''; return; }
    if (modal.dataset.serial === String(m.serial) && !modal.hidden) return;
    modal.dataset.serial = String(m.serial);
    $('modal-caption').textContent = m.caption;
    $('modal-text').textContent = m.text;
    const buttons = $('modal-buttons');
    buttons.textContent = '';
    const names = { ok: 'OK', cancel: 'Cancel', yes: 'Yes', no: 'No' };
    (m.buttons || ['ok']).forEach((b) => {
      const btn = document.createElement('button');
      btn.type = 'button';
      btn.textContent = names[b] || b;
      btn.dataset.answer = b;
      btn.addEventListener('click', () => {
        const before = answeredSerial;
        answeredSerial = Math.max(answeredSerial, m.serial);
        modal.hidden = true;
        // When the answer is refused the box comes back as the server has it.
        act({ action: 'answer', serial: m.serial, answer: b }).catch(() => { answeredSerial = before; refreshState(true); });
      });
      buttons.appendChild(btn);
    });
    modal.hidden = false;
    buttons.firstChild.focus();
  }

  // Addresses the host asked the shell to open (the web buttons), in a new tab.
  function openAddresses(list) {
    for (const a of list || []) {
      if (a.serial <= openedSerial) continue;
      openedSerial = a.serial;
      if (/^https?:\/\//i.test(a.url)) window.open(a.url, '_blank', 'noopener,noreferrer');
    }
  }

  // Replies and the change feed may arrive out of order: an older state
  // never replaces a newer one (force redraws the current one).
  function applyState(s, force) {
    if (!s || typeof s.version !== 'number') return;
    if (state && (s.version < stateVersion || (s.version === stateVersion && !force))) return;
    const first = state === null;
    state = s;
    stateVersion = s.version;
    drawRollouts(s.rollouts || []);
    drawOverrides(s.rollouts || [], s.overrides || []);
    drawChanged(s.rollouts || [], s.changed || [], s.changedFrom);
    applySearch(false);
    drawObjects(s.objects);
    drawMessage(s.message);
    if (first) openedSerial = Math.max(0, ...(s.opened || []).map((a) => a.serial));
    else openAddresses(s.opened);
    $('scene-name').textContent = s.scene || 'built-in facade';
    const sel = $('renderer');
    if (sel.options.length !== (s.renderers || []).length) {
      sel.textContent = '';
      (s.renderers || []).forEach((n) => { const o = document.createElement('option'); o.value = o.text = n; sel.add(o); });
    }
    sel.value = s.renderer;
    const h = s.history || { undo: 0, redo: 0 };
    $('undo').disabled = !h.undo;
    $('redo').disabled = !h.redo;
    $('undo').dataset.count = String(h.undo);
    $('redo').dataset.count = String(h.redo);
    if (first && s.savePath && !$('save-path').value) $('save-path').value = s.savePath;
    $('camera-reset').disabled = $('camera-save').disabled = !(s.camera && s.camera.view);
    fillCompare(s);
    drawCompare(s.compare);
    setPreview(s.preview);
  }

  function drawPreviewInfo(p) {
    if (!p) return;
    const info = $('preview-info');
    if (p.error) { info.textContent = 'Preview failed: ' + p.error; return; }
    if (p.serial <= 0) { info.textContent = 'Rendering\u2026'; return; }
    const done = p.pass >= p.passes;
    info.textContent = p.renderer + ' \u2022 ' + p.width + '\u00D7' + p.height + ' \u2022 pass ' + p.pass + ' of ' + p.passes +
      ' \u2022 ' + (Math.round(p.seconds * 1000)) + ' ms' + (done ? '' : ' \u2022 refining\u2026');
  }

  let shownPreview = null;

  // The image as `patinova render` writes its PNG; with "Alpha" off, its
  // colours with alpha 1. A layer view shows that layer once the layers of
  // the full image are in (the image until then).
  function previewSource(p) {
    const view = $('preview-view').value;
    const img = $('preview');
    if (view !== 'image' && p.layers && p.layers.ready) {
      img.classList.remove('alpha');
      img.dataset.view = view;
      $('preview-note').hidden = true;
      return '/api/layer?name=' + view + '&n=' + p.serial + '&token=' + encodeURIComponent(token);
    }
    img.dataset.view = 'image';
    if (view !== 'image') {
      const note = $('preview-note');
      note.hidden = false;
      note.textContent = p.layers && p.layers.error ? 'No layers: ' + p.layers.error
        : 'The layers follow the full-size image\u2026';
      return '/api/preview?n=' + p.serial + '&token=' + encodeURIComponent(token);
    }
    const alpha = $('preview-alpha').checked;
    $('preview').classList.toggle('alpha', alpha);
    const note = $('preview-note');
    note.hidden = !(alpha && p.clearHits);
    note.textContent = note.hidden ? '' : 'Every pixel of this image has alpha 0, so it shows as transparent, ' +
      'as viewers that show alpha draw its PNG; untick Alpha to see its colours.';
    return '/api/preview?n=' + p.serial + (alpha ? '' : '&alpha=0') + '&token=' + encodeURIComponent(token);
  }

  function setPreview(p) {
    if (!p) return;
    if (p.serial <= 0 || p.serial <= previewSerial) { if (p.error) drawPreviewInfo(p); return; }
    previewSerial = p.serial;  // a failed pass counts too, or the feed would answer at once again
    if (p.error) { drawPreviewInfo(p); return; }
    const old = shownPreview;
    if (old && old.generation === p.generation && old.pass === p.pass) {
      // The same image, now with its layers (or their error).
      shownPreview = p;
      if ($('preview-view').value !== 'image') $('preview').src = previewSource(p);
      drawHighlight();
      return;
    }
    shownPreview = p;
    const img = $('preview');
    img.dataset.serial = String(p.serial);
    img.dataset.pass = String(p.pass);
    img.dataset.passes = String(p.passes);
    img.width = p.fullWidth;
    img.height = p.fullHeight;
    img.src = previewSource(p);
    drawPreviewInfo(p);
    drawHighlight();
    fitPreview();
  }

  // Fit: the image as large as the panel allows (and 60% of the window's
  // height); 1:1: one image pixel per screen pixel, scrolled in the frame.
  let oneToOne = false;
  function fitPreview() {
    const stage = $('preview-stage');
    const p = shownPreview;
    $('preview-frame').classList.toggle('one-to-one', oneToOne);
    $('zoom-fit').classList.toggle('on', !oneToOne);
    $('zoom-1').classList.toggle('on', oneToOne);
    if (oneToOne || !p) { stage.style.width = ''; return; }
    const w = Math.min($('preview-frame').clientWidth, window.innerHeight * 0.6 * p.fullWidth / p.fullHeight);
    stage.style.width = Math.floor(w) + 'px';
  }
  $('zoom-fit').addEventListener('click', () => { oneToOne = false; fitPreview(); });
  $('zoom-1').addEventListener('click', () => { oneToOne = true; fitPreview(); });
  window.addEventListener('resize', fitPreview);
  $('preview-view').addEventListener('change', () => { if (shownPreview) $('preview').src = previewSource(shownPreview); });

  // The preview's camera: drag to orbit, Shift+drag (or the right or middle
  // button) to pan, the wheel to zoom. Moves made while one is on its way
  // are added up and sent as one, so the coarse pass keeps up while the
  // mouse moves and the finer ones follow when it rests.
  const cameraMoves = { orbit: [0, 0], pan: [0, 0], zoom: 1 };
  let cameraSending = false;
  function moveCamera(kind, v) {
    if (kind === 'zoom') cameraMoves.zoom *= v;
    else { cameraMoves[kind][0] += v[0]; cameraMoves[kind][1] += v[1]; }
    if (!cameraSending) sendCamera();
  }
  async function sendCamera() {
    cameraSending = true;
    try {
      for (;;) {
        const m = JSON.parse(JSON.stringify(cameraMoves));
        cameraMoves.orbit = [0, 0]; cameraMoves.pan = [0, 0]; cameraMoves.zoom = 1;
        const list = [];
        if (m.orbit[0] || m.orbit[1]) list.push({ action: 'camera', orbit: m.orbit });
        if (m.pan[0] || m.pan[1]) list.push({ action: 'camera', pan: m.pan });
        if (m.zoom !== 1) list.push({ action: 'camera', zoom: Math.min(50, Math.max(0.02, m.zoom)) });
        if (!list.length) break;
        for (const a of list) await act(a).catch(() => {});
      }
    } finally {
      cameraSending = false;
    }
  }
  $('camera-reset').addEventListener('click', () => act({ action: 'camera', reset: true }).catch(() => {}));
  $('camera-save').addEventListener('click', () => act({ action: 'camera', save: true }).catch(() => {}));

  // The A/B view: the map as last saved, or with another preset, on the
  // left of the split, as it is now on the right.
  function fillCompare(s) {
    const sel = $('compare');
    const list = s.rollouts.flatMap((r) => r.controls).find((c) => c.id === 1070 && c.kind === 'list');
    const items = (list && list.items) || [];
    if (sel.options.length !== 2 + Math.max(0, items.length - 2))
      items.forEach((t, i) => {
        if (i < 2) return;  // "(Select a preset)", "Reset To Default"
        const o = document.createElement('option');
        o.value = 'preset:' + i;
        o.text = 'Preset: ' + t;
        sel.add(o);
      });
  }
  function drawCompare(c) {
    const img = $('compare-image');
    const on = !!c;
    $('split-row').hidden = $('split-line').hidden = img.hidden = !on;
    if (!on) { img.removeAttribute('src'); img.dataset.serial = ''; return; }
    $('split-left').textContent = c.against === 'saved' ? 'last saved' : 'preset';
    if (img.dataset.serial !== String(c.serial)) {
      img.dataset.serial = String(c.serial);
      img.src = '/api/compare?n=' + c.serial + ($('preview-alpha').checked ? '' : '&alpha=0') + '&token=' + encodeURIComponent(token);
    }
    drawSplit();
  }
  function drawSplit() {
    const x = Number($('split').value);
    $('compare-image').style.clipPath = 'inset(0 ' + (100 - x) + '% 0 0)';
    $('split-line').style.left = x + '%';
  }
  $('split').addEventListener('input', drawSplit);
  $('compare').addEventListener('change', (e) => {
    const v = e.target.value;
    const body = v === 'off' ? { action: 'compare', against: 'off' }
      : v === 'saved' ? { action: 'compare', against: 'saved' }
      : { action: 'compare', against: 'preset', index: Number(v.split(':')[1]) };
    act(body).catch(() => {});
  });
  const previewImg = $('preview');
  let drag = null;
  previewImg.addEventListener('contextmenu', (e) => e.preventDefault());
  previewImg.addEventListener('mousedown', (e) => {
    e.preventDefault();
    drag = { x: e.clientX, y: e.clientY, moved: false, pan: e.shiftKey || e.button !== 0 };
  });
  window.addEventListener('mousemove', (e) => {
    if (!drag) return;
    const dx = e.clientX - drag.x, dy = e.clientY - drag.y;
    if (!drag.moved && Math.abs(dx) + Math.abs(dy) < 4) return;
    drag.moved = true;
    drag.x = e.clientX;
    drag.y = e.clientY;
    const w = previewImg.clientWidth || 1;
    if (drag.pan) moveCamera('pan', [-dx / w, dy / w]);
    else moveCamera('orbit', [dx * 0.4, dy * 0.4]);
  });
  window.addEventListener('mouseup', (e) => {
    if (!drag) return;
    const click = !drag.moved && e.target === previewImg;
    drag = null;
    if (click) probeAt(e);
  });
  previewImg.addEventListener('wheel', (e) => {
    e.preventDefault();
    moveCamera('zoom', e.deltaY > 0 ? 1.1 : 1 / 1.1);
  }, { passive: false });

  // A click on the preview: the object there and its values.
  function probeAt(e) {
    const p = shownPreview;
    const out = $('probe');
    if (!p) return;
    const r = previewImg.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) / r.width * p.fullWidth);
    const y = Math.floor((e.clientY - r.top) / r.height * p.fullHeight);
    request('/api/pick?x=' + x + '&y=' + y).then((h) => {
      out.classList.remove('error');
      if (h.object === null) { out.textContent = 'Background at ' + x + ', ' + y; selectObject(-1); return; }
      const f = (v) => (Math.round(v * 1000) / 1000).toFixed(3);
      out.textContent = (h.name || 'object ' + (h.object + 1)) + ' (Object ID ' + h.label + ') at ' + x + ', ' + y +
        (h.ao !== undefined ? ' \u2022 AO ' + f(h.ao) + ' \u2022 IO ' + f(h.io) + ' \u2022 Sill ' + f(h.sill) : ' \u2022 no weathering values');
      out.dataset.object = String(h.object);
      selectObject(h.object);
    }, (err) => { out.textContent = err.message; out.classList.add('error'); });
  }

  // Waits for the server's next change (state or preview) and follows it.
  async function follow() {
    for (;;) {
      try {
        const ev = await request('/api/events?state=' + stateVersion + '&preview=' + previewSerial);
        if (ev.preview) setPreview(ev.preview);
        // While an action is on its way its reply brings the new state: wait
        // for it rather than asking again at once (the feed answers at once
        // while the versions differ).
        if (ev.state !== stateVersion && busy) await actionQueue;
        if (ev.state > stateVersion) await refreshState(false);
      } catch (e) {
        status('connection to the editor lost: ' + e.message, true);
        await new Promise((r) => setTimeout(r, 1000));
      }
    }
  }

  // Tooltips: the control's text and, for numbers, the range.
  function showTip(el, e) {
    const c = el._c;
    if (!c) return;
    const t = tipText(c);
    if (!t.text && !t.range) return;
    tooltip.textContent = '';
    if (t.text) tooltip.appendChild(document.createTextNode(t.text));
    if (t.range) {
      const r = document.createElement('div');
      r.className = 'range';
      r.textContent = t.range;
      tooltip.appendChild(r);
    }
    tooltip.hidden = false;
    tooltip.dataset.control = String(c.id);
    moveTip(e);
  }
  function moveTip(e) {
    if (tooltip.hidden) return;
    const x = Math.min(e.clientX + 14, window.innerWidth - tooltip.offsetWidth - 4);
    const y = Math.min(e.clientY + 18, window.innerHeight - tooltip.offsetHeight - 4);
    tooltip.style.left = x + 'px';
    tooltip.style.top = y + 'px';
  }
  function hideTip() { tooltip.hidden = true; tooltip.dataset.control = ''; }

  function closePopover() { popover.hidden = true; popover.textContent = ''; popover.classList.remove('color'); }
  function popoverAt(anchor) {
    popover.textContent = '';
    popover.hidden = false;
    const r = anchor.getBoundingClientRect();
    popover.style.left = Math.min(r.left, window.innerWidth - 300) + 'px';
    popover.style.top = Math.min(r.bottom + 4, window.innerHeight - 260) + 'px';
  }
  function row(label, input) {
    const d = document.createElement('div');
    d.className = 'row';
    const s = document.createElement('span');
    s.textContent = label;
    d.appendChild(s);
    d.appendChild(input);
    return d;
  }
  // A popover's buttons: cancel runs onCancel (default: nothing) and closes
  // it, ok runs onApply and closes it when that succeeds (its error shows
  // above the buttons otherwise). Returns the element for errors.
  function actions(onApply, okText, cancelText, onCancel) {
    const d = document.createElement('div');
    d.className = 'actions';
    const err = document.createElement('div');
    err.className = 'error';
    const cancel = document.createElement('button');
    cancel.type = 'button';
    cancel.textContent = cancelText || 'Cancel';
    cancel.addEventListener('click', () => (onCancel ? onCancel() : Promise.resolve()).then(closePopover));
    const ok = document.createElement('button');
    ok.type = 'button';
    ok.textContent = okText || 'Apply';
    ok.className = 'apply';
    ok.addEventListener('click', () => onApply().then(closePopover, (e) => { err.textContent = e.message; }));
    d.appendChild(cancel);
    d.appendChild(ok);
    popover.appendChild(err);
    popover.appendChild(d);
    return err;
  }

  // Map buttons: none or one of the host's map kinds with its parameters.
  function openMapPopover(anchor, rollout, c) {
    popoverAt(anchor);
    popover.dataset.control = String(c.id);
    const kinds = ['None'].concat(c.subMapKinds || []);
    const kindSel = document.createElement('select');
    kindSel.className = 'kind';
    kinds.forEach((k) => { const o = document.createElement('option'); o.value = o.text = k; kindSel.add(o); });
    kindSel.value = c.subMapClass && kinds.includes(c.subMapClass) ? c.subMapClass : 'None';
    const title = document.createElement('div');
    title.textContent = (c.paramName || 'Map') + ': sub-map';
    popover.appendChild(title);
    popover.appendChild(row('Kind', kindSel));
    const fields = document.createElement('div');
    popover.appendChild(fields);
    const drawFields = () => {
      fields.textContent = '';
      const defs = (state.subMapParams || {})[kindSel.value] || [];
      const current = kindSel.value === c.subMapClass ? (c.subMapValues || {}) : {};
      for (const d of defs) {
        const input = document.createElement('input');
        input.type = 'text';
        input.spellcheck = false;
        input.name = d.name;
        input.value = current[d.name] !== undefined ? current[d.name] : d.value;
        if (d.hint) input.placeholder = d.hint;
        fields.appendChild(row(d.name, input));
      }
    };
    kindSel.addEventListener('change', drawFields);
    drawFields();
    actions(() => {
      const params = {};
      for (const input of fields.querySelectorAll('input')) params[input.name] = input.value;
      return act({ action: 'submap', rollout, control: c.id, kind: kindSel.value === 'None' ? '' : kindSel.value, params });
    });
  }

  // Colour swatch: the system picker and the numbers beside it, 0-255 as the
  // sRGB colour shown and 0-1 as the linear value stored (as scene files and
  // --set give it). Every change applies at once; Cancel restores the colour
  // the swatch had.
  function openColorPopover(anchor, rollout, c) {
    popoverAt(anchor);
    popover.dataset.control = String(c.id);
    popover.classList.add('color');
    const original = c.color.slice();
    let linear = c.color.slice(0, 3);
    const title = document.createElement('div');
    title.textContent = (c.label || c.paramName || 'Colour').replace(/\s*:\s*$/, '');
    popover.appendChild(title);
    const picker = document.createElement('input');
    picker.type = 'color';
    picker.className = 'picker';
    popover.appendChild(row('Picker', picker));
    const fields = (cls, step, max) => {
      const box = document.createElement('span');
      box.className = 'triple';
      const inputs = ['R', 'G', 'B'].map((n) => {
        const i = document.createElement('input');
        i.type = 'number';
        i.className = cls;
        i.min = '0';
        i.max = String(max);
        i.step = step;
        i.title = n;
        i.setAttribute('aria-label', n + ' ' + cls);
        box.appendChild(i);
        return i;
      });
      return { box, inputs };
    };
    const bytes = fields('srgb', '1', 255);
    const units = fields('linear', '0.001', 1);
    popover.appendChild(row('0\u2013255', bytes.box));
    popover.appendChild(row('0\u20131', units.box));
    let err = null;
    const show = () => {
      picker.value = colorHex(linear);
      bytes.inputs.forEach((i, k) => { i.value = String(srgbByte(linear[k])); });
      units.inputs.forEach((i, k) => { i.value = String(Math.round(linear[k] * 10000) / 10000); });
    };
    const send = (rgb) => {
      linear = rgb;
      show();
      return act({ action: 'color', rollout, control: c.id, color: rgb.concat([original[3]]) })
        .then(() => { err.textContent = ''; }, (e) => { err.textContent = e.message; });
    };
    const fromBytes = () => bytes.inputs.map((i) => toLinear(Math.max(0, Math.min(255, Math.round(+i.value || 0))) / 255));
    const fromUnits = () => units.inputs.map((i) => Math.max(0, Math.min(1, +i.value || 0)));
    picker.addEventListener('change', () => send([1, 3, 5].map((i) => toLinear(parseInt(picker.value.substr(i, 2), 16) / 255))));
    bytes.inputs.forEach((i) => i.addEventListener('change', () => send(fromBytes())));
    units.inputs.forEach((i) => i.addEventListener('change', () => send(fromUnits())));
    show();
    // Close keeps the colour (each change applied at once); Cancel puts
    // back the one the swatch had.
    err = actions(() => Promise.resolve(), 'Close', 'Cancel', () => send(original.slice(0, 3)));
  }

  // File button: the path of the image to load (checked by the server).
  function openFilePopover(anchor, rollout, c) {
    popoverAt(anchor);
    popover.dataset.control = String(c.id);
    const title = document.createElement('div');
    title.textContent = c.fileCaption || c.tooltip || 'Image file';
    popover.appendChild(title);
    if (c.fileFilter) {
      // "Description|patterns|...": the file dialog's types, as a hint.
      const parts = c.fileFilter.split('|').filter((t) => t);
      const hint = document.createElement('div');
      hint.className = 'muted';
      hint.textContent = parts.filter((t, i) => i % 2 === 0).join(', ');
      popover.appendChild(hint);
    }
    const input = document.createElement('input');
    input.type = 'text';
    input.spellcheck = false;
    input.className = 'path';
    input.value = c.fileName || '';
    input.placeholder = '/path/to/false-colour.exr';
    popover.appendChild(row('File', input));
    // An empty field (or "Clear") takes the file away.
    actions(() => input.value.trim() === '' && c.paramName
      ? act({ action: 'clear_file', parameter: c.paramName })
      : act({ action: 'file', rollout, control: c.id, path: input.value }));
    if (c.fileName && c.paramName) {
      const clear = document.createElement('button');
      clear.type = 'button';
      clear.className = 'clear';
      clear.textContent = 'Clear';
      clear.title = 'Use no file';
      clear.addEventListener('click', () => act({ action: 'clear_file', parameter: c.paramName })
        .then(closePopover, (e) => { popover.querySelector('.error').textContent = e.message; }));
      popover.querySelector('.actions').prepend(clear);
    }
    input.focus();
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') popover.querySelector('button.apply').click(); });
  }

  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && !popover.hidden) closePopover(); });
  document.addEventListener('mousedown', (e) => {
    if (!popover.hidden && !popover.contains(e.target) && !['map', 'file', 'color', 'override', 'changed'].includes(e.target.dataset.kind)) closePopover();
  });

  // Undo and redo of every change the editor made; in a text field the
  // keys keep their usual meaning for the text.
  const undo = () => act({ action: 'undo' }).catch(() => {});
  const redo = () => act({ action: 'redo' }).catch(() => {});
  $('undo').addEventListener('click', undo);
  $('redo').addEventListener('click', redo);
  document.addEventListener('keydown', (e) => {
    if (!(e.ctrlKey || e.metaKey) || e.altKey) return;
    const t = e.target;
    if (t && (t.tagName === 'INPUT' && t.type !== 'checkbox' && t.type !== 'radio' || t.tagName === 'TEXTAREA')) return;
    const k = e.key.toLowerCase();
    if (k === 'z' && !e.shiftKey) { e.preventDefault(); undo(); }
    else if ((k === 'z' && e.shiftKey) || k === 'y') { e.preventDefault(); redo(); }
  });

  $('preview-alpha').addEventListener('change', () => { if (shownPreview) $('preview').src = previewSource(shownPreview); });
  $('renderer').addEventListener('change', (e) => act({ action: 'renderer', name: e.target.value }).catch(() => {}));
  function saveScene(overwrite) {
    const out = $('save-result');
    out.classList.remove('error');
    out.textContent = 'Saving\u2026';
    const body = { action: 'save_scene', path: $('save-path').value };
    if (overwrite) body.overwrite = true;
    act(body).then(
      (r) => { out.textContent = r.message || 'Saved'; },
      (e) => { out.textContent = e.message; out.classList.add('error'); });
  }
  // Another name beside the scene opened: "facade.json" -> "facade-2.json".
  function saveAsName(path) {
    const m = /^(.*?)(?:-(\d+))?(\.json)$/i.exec(path);
    return m ? m[1] + '-' + (m[2] ? +m[2] + 1 : 2) + m[3] : path + '-2.json';
  }
  // The scene file the editor opened is replaced only after the user says
  // so here; "Save As" puts another name in the field to edit and save.
  function askOverwrite(path) {
    const box = $('confirm');
    $('save-result').textContent = '';
    $('confirm-text').textContent = '\u201C' + path + '\u201D is the scene file the editor opened. ' +
      'Replace it with the scene as edited, or save it under another name?';
    box.hidden = false;
    const close = () => { box.hidden = true; };
    $('confirm-replace').onclick = () => { close(); saveScene(true); };
    $('confirm-save-as').onclick = () => {
      close();
      const field = $('save-path');
      field.value = saveAsName(path);
      field.focus();
      field.setSelectionRange(0, field.value.length - 5);
      const out = $('save-result');
      out.classList.remove('error');
      out.textContent = 'Give the new file\u2019s name and press Save scene.';
    };
    $('confirm-cancel').onclick = close;
    $('confirm-replace').focus();
  }
  $('save-button').addEventListener('click', () => {
    const path = $('save-path').value.trim();
    if (state && state.scene && path === state.scene) askOverwrite(path);
    else saveScene(false);
  });

  refreshState(true).then(follow);
})();
