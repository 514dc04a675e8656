const BASE_URL = 'http://localhost:PORT_PLACEHOLDER';
const STATE_URL = BASE_URL + '/api/state';
const SETTINGS_URL = BASE_URL + '/api/settings';
const LOGO_VERSION = 'LOGO_VERSION_PLACEHOLDER';
const FALLBACK_FONTS = "-apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif";
const FONT_FACTORS = {
  '--font-size-title': 28,
  '--font-size-detachment': 22, '--font-size-unit-expanded': 22,
  '--font-size-section': 20, '--font-size-unit': 20, '--font-size-profile-type-header': 20,
  '--font-size-profile-title': 18, '--font-size-notes': 18, '--font-size-killed-section-title': 18,
  '--font-size-stratagem': 16, '--font-size-rule': 16, '--font-size-skull-icon': 16,
  '--font-size-stratagem-detail': 15, '--font-size-rule-detail': 15,
  '--font-size-weapon-status-expanded': 15,
  '--font-size-profile-content': 14, '--font-size-counter': 14, '--font-size-weapon-status': 14,
  '--font-size-profile-item': 14,
  '--font-size-used-item': 13,
  '--font-size-sub-selection': 11, '--font-size-chip': 11, '--font-size-keyword-tag': 11,
};
const SKILL_COLUMNS = ['BS', 'WS', 'Ballistic Skill', 'Weapon Skill'];
const BS_COLUMNS = ['BS', 'Ballistic Skill'];
const WS_COLUMNS = ['WS', 'Weapon Skill'];

let settings = null;
let settingsText = null;

function esc(value) {
  return String(value ?? '')
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

function isBlank(value) {
  return value === undefined || value === null || String(value).trim() === '';
}

function isEmptyValue(value) {
  return isBlank(value) || String(value).trim() === '-';
}

// Marks in game texts: the text is escaped first, so only the marks become tags.
function richText(text, combinedPage) {
  let html = esc(text);
  html = html.replace(/\*\*\^\^([\s\S]+?)\^\^\*\*/g, '<strong class="rt-upper">$1</strong>');
  html = html.replace(/\^\^\*\*([\s\S]+?)\*\*\^\^/g, '<strong class="rt-upper">$1</strong>');
  html = html.replace(/\[\^\^([\s\S]+?)\^\^\]/g, '<strong>$1</strong>');
  html = html.replace(/\*\*([\s\S]+?)\*\*/g, '<strong>$1</strong>');
  html = html.replace(/\^\^([\s\S]+?)\^\^/g, '<span class="rt-upper">$1</span>');
  html = html.replace(/_([^_]+?)_/g, '<em>$1</em>');
  if (combinedPage)
    html = html.replace(/\u25A0/g, '<br><br>');
  html = html.replace(/(\d+\+:)/g, '<br><br><strong>$1</strong>');
  return html;
}

function countSuffix(count) {
  return typeof count === 'number' && count > 1 ? ' (x' + count + ')' : '';
}

function section(title, body, titleClass) {
  const cls = titleClass ? 'section-title ' + titleClass : 'section-title';
  return '<div class="section"><div class="' + cls + '">' + esc(title) + '</div>' + body + '</div>';
}

function titleBlock(list) {
  let html = '<div class="list-header"><div class="list-header-text">';
  html += '<div class="list-title">' + esc(list.name ? list.name : 'Unknown List') + '</div>';
  if (!isBlank(list.detachmentName))
    html += '<div class="detachment-name">' + esc(list.detachmentName) + '</div>';
  html += '</div><img class="list-header-logo" alt="Kestrine" src="' + BASE_URL
    + '/logo-overlay.png?v=' + encodeURIComponent(LOGO_VERSION) + '"></div>';
  return html;
}

function ruleCard(rule, combinedPage) {
  return '<div class="rule-card"><div class="rule-name">' + esc(rule.name) + '</div>'
    + '<div class="rule-description">' + richText(rule.description, combinedPage) + '</div></div>';
}

function armyRulesSection(list, combinedPage) {
  return section('Army Rules', (list.armyRules || []).map(r => ruleCard(r, combinedPage)).join(''));
}

function detachmentRulesSection(list, combinedPage) {
  const groups = (list.detachments || []).filter(d => d.rules && d.rules.length);
  let body = '';
  for (const group of groups) {
    if (groups.length > 1)
      body += '<div class="detachment-name">' + esc(group.name) + '</div>';
    body += group.rules.map(r => ruleCard(r, combinedPage)).join('');
  }
  return section('Detachment Rules', body, 'detachment-rules-title');
}

function stratagemDetail(label, text, combinedPage) {
  if (isBlank(text))
    return '';
  return '<div class="stratagem-detail"><span class="stratagem-detail-label">' + esc(label)
    + '</span> ' + richText(text, combinedPage) + '</div>';
}

function stratagemCard(s, combinedPage) {
  let secondaryLabel = 'Secondary Effect';
  if (s.secondaryEffectAdditionalCpCost)
    secondaryLabel += ' (+' + s.secondaryEffectAdditionalCpCost + ' CP)';
  return '<div class="stratagem-card"><div class="stratagem-header">'
    + '<span class="stratagem-name">' + esc(s.name) + '</span>'
    + '<span class="stratagem-cp">' + esc(s.cpCost) + ' CP</span></div>'
    + stratagemDetail('When:', s.whenRules, combinedPage)
    + stratagemDetail('Target:', s.targetRules, combinedPage)
    + stratagemDetail('Effect:', s.effectRules, combinedPage)
    + stratagemDetail(secondaryLabel + ':', s.secondaryEffect, combinedPage)
    + stratagemDetail('Restrictions:', s.restrictionRules, combinedPage)
    + '</div>';
}

function stratagemsSection(list, combinedPage) {
  return section('Stratagems', (list.stratagems || []).map(s => stratagemCard(s, combinedPage)).join(''));
}

function characteristic(profile, name) {
  const found = (profile.characteristics || []).find(c => c.name === name);
  return found ? found.value : undefined;
}

function skillValue(profile) {
  for (const names of [BS_COLUMNS, WS_COLUMNS]) {
    for (const c of profile.characteristics || []) {
      if (names.includes(c.name) && !isEmptyValue(c.value))
        return c.value;
    }
  }
  return '-';
}

function profileColumns(profiles, weapons) {
  const first = profiles[0].characteristics || [];
  let columns = [];
  let hadSkill = false;
  for (const c of first) {
    if (c.name === 'Keywords' || c.name === 'Description' || isEmptyValue(c.value))
      continue;
    if (weapons && SKILL_COLUMNS.includes(c.name)) {
      hadSkill = true;
      continue;
    }
    if (!columns.includes(c.name))
      columns.push(c.name);
  }
  if (weapons && (hadSkill || first.some(c => SKILL_COLUMNS.includes(c.name)))) {
    let at = columns.indexOf('A');
    if (at >= 0)
      at += 1;
    else if (columns.indexOf('S') >= 0)
      at = columns.indexOf('S');
    else
      at = columns.length;
    columns.splice(at, 0, 'BS/WS');
  }
  return columns;
}

function keywordTags(profile) {
  const value = characteristic(profile, 'Keywords');
  if (isEmptyValue(value))
    return '';
  const parts = String(value).split(', ').map(p => p.trim()).filter(p => p !== '' && p !== '-');
  if (!parts.length)
    return '';
  return '<span class="profile-keywords">'
    + parts.map(p => '<span class="keyword-tag">' + esc(p) + '</span>').join('') + '</span>';
}

function profileTable(title, profiles, combinedPage) {
  if (!profiles || !profiles.length)
    return '';
  const weapons = title === 'Weapon Profiles';
  const other = title === 'Other Profiles';
  const columns = profileColumns(profiles, weapons);
  let body = '';
  if (columns.length && !other) {
    body += '<table class="profile-table-content"><thead><tr><th>Name</th>';
    for (const column of columns) {
      const cls = column === 'BS/WS' ? ' class="bs-ws-column"' : '';
      body += '<th' + cls + '>' + esc(column) + '</th>';
    }
    body += '</tr></thead><tbody>';
    for (const profile of profiles) {
      let name = esc(profile.name) + esc(countSuffix(profile.count));
      if (weapons)
        name = '<strong>' + name + '</strong>' + keywordTags(profile);
      body += '<tr><td class="profile-name">' + name + '</td>';
      for (const column of columns) {
        const value = column === 'BS/WS' ? skillValue(profile) : characteristic(profile, column);
        const cls = column === 'BS/WS' ? ' class="bs-ws-column"' : '';
        body += '<td' + cls + '>' + (isEmptyValue(value) ? '-' : richText(value, combinedPage)) + '</td>';
      }
      body += '</tr>';
    }
    body += '</tbody></table>';
  } else {
    let lastHeader = null;
    for (const profile of profiles) {
      const abilities = profile.typeName === 'Abilities';
      if (other && !abilities && profile.typeName !== lastHeader) {
        body += '<div class="profile-type-header">' + esc(profile.typeName) + '</div>';
        lastHeader = profile.typeName;
      }
      const suffix = other && abilities ? '' : countSuffix(profile.count);
      body += '<div class="profile-item"><strong class="profile-item-name">' + esc(profile.name)
        + esc(suffix) + '</strong>';
      if (weapons)
        body += keywordTags(profile);
      const description = characteristic(profile, 'Description');
      if (!isBlank(description))
        body += ' <span class="profile-item-description">' + richText(description, combinedPage) + '</span>';
      body += '</div>';
    }
  }
  return '<div class="profile-table"><div class="profile-title">' + esc(title) + '</div>' + body + '</div>';
}

function counterName(name) {
  const text = String(name);
  const cut = text.lastIndexOf(' (');
  return cut >= 0 ? text.substring(0, cut) : text;
}

function unitCard(unit, killed, combinedPage) {
  let cls = 'unit-card';
  if (unit.expanded)
    cls += ' expanded';
  if (killed)
    cls += ' killed';
  let html = '<div class="' + cls + '"><div class="unit-name">' + esc(unit.name) + '</div>';
  if (!unit.expanded) {
    for (const line of [...(unit.usedWeapons || []), ...(unit.usedAbilities || [])]) {
      if (!isBlank(line))
        html += '<div class="used-item">\u2022 ' + esc(line) + '</div>';
    }
    return html + '</div>';
  }
  html += '<div class="unit-expanded">';
  html += profileTable('Unit Profiles', unit.unitProfiles, combinedPage);
  html += profileTable('Weapon Profiles', unit.weaponProfiles, combinedPage);
  html += profileTable('Other Profiles', unit.otherProfiles, combinedPage);
  if (!isBlank(unit.notes)) {
    const notes = combinedPage ? esc(unit.notes) : richText(unit.notes, combinedPage);
    html += '<div class="notes-section"><div class="notes-title">Notes</div>'
      + '<div class="notes-text">' + notes + '</div></div>';
  }
  const counters = unit.counters ? Object.entries(unit.counters) : [];
  if (counters.length) {
    html += '<div class="counters-section"><div class="counters-title">Counters</div>';
    for (const [name, value] of counters)
      html += '<div class="counter-item">' + esc(counterName(name)) + ': ' + esc(value) + '</div>';
    html += '</div>';
  }
  const abilities = unit.abilities || [];
  const keywords = unit.keywords || [];
  const groups = unit.keywordGroups || [];
  if (abilities.length || keywords.length || groups.length) {
    html += '<div class="abilities-keywords-section">';
    html += abilities.map(a => '<span class="ability-chip">' + esc(a) + '</span>').join('');
    html += keywords.map(k => '<span class="keyword-chip">' + esc(k) + '</span>').join('');
    for (const group of groups) {
      html += '<span class="keyword-group-label">' + esc(group.label) + '</span>';
      html += (group.keywords || []).map(k => '<span class="keyword-chip">' + esc(k) + '</span>').join('');
    }
    html += '</div>';
  }
  return html + '</div></div>';
}

function unitsSection(list, combinedPage) {
  return section('Units', (list.units || []).map(u => unitCard(u, false, combinedPage)).join(''));
}

function killedSection(list, combinedPage) {
  return '<div class="killed-section"><div class="killed-section-title">'
    + '<span class="skull-icon">\u{1F480}</span> Killed Units</div>'
    + (list.killedUnits || []).map(u => unitCard(u, true, combinedPage)).join('') + '</div>';
}

function isPlayerPanel(panel) {
  return panel.id === 'playerPanel';
}

function colourPanel(panel) {
  const bg = isPlayerPanel(panel) ? settings.player1BackgroundColor : settings.player2BackgroundColor;
  const fg = isPlayerPanel(panel) ? settings.player1TextColor : settings.player2TextColor;
  for (const element of [panel, ...panel.querySelectorAll('*')]) {
    element.style.setProperty('--bg-color', bg);
    element.style.setProperty('--text-color', fg);
  }
}

function applySettings() {
  if (!settings)
    return;
  const root = document.documentElement.style;
  const scale = typeof settings.scaleFactor === 'number' ? settings.scaleFactor : 1.0;
  const base = typeof settings.baseFontSize === 'number' ? settings.baseFontSize : 1.0;
  root.setProperty('--font-family', "'" + settings.fontFamily + "', " + FALLBACK_FONTS);
  root.setProperty('--scale-factor', String(scale));
  for (const [name, factor] of Object.entries(FONT_FACTORS))
    root.setProperty(name, (factor * base * scale) + 'px');
  for (const panel of document.querySelectorAll('.list-panel'))
    colourPanel(panel);
}

async function loadSettings(onChange) {
  try {
    const response = await fetch(SETTINGS_URL, { cache: 'no-store' });
    if (!response.ok)
      throw new Error('HTTP ' + response.status);
    const received = await response.json();
    const text = JSON.stringify(received);
    if (text === settingsText)
      return;
    settingsText = text;
    settings = received;
    applySettings();
    if (onChange)
      onChange();
  } catch (error) {
    console.error('Error loading settings:', error);
  }
}

async function fetchState(render) {
  try {
    const response = await fetch(STATE_URL, { cache: 'no-store' });
    if (!response.ok)
      throw new Error('HTTP ' + response.status);
    render(await response.json());
    applySettings();
  } catch (error) {
    console.error('Overlay update error:', error);
  }
}
