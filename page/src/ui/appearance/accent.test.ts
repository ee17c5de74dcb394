import { describe, expect, test } from 'vitest';
import { deriveSystemAccent, systemAccentProperties } from './accent';

describe('deriveSystemAccent', () => {
  test('#0078d4: cream on a darker fill by day, lifted by night', () => {
    const a = deriveSystemAccent('#0078d4')!;
    expect(a.warm).toBe(false);
    expect(a.light).toEqual({
      accent: '#0072ca',
      accentDeep: '#0064b2',
      accentSoft: 'rgba(0, 114, 202, 0.13)',
      accentSofter: 'rgba(0, 114, 202, 0.07)',
      accentRing: 'rgba(0, 114, 202, 0.35)',
      accentText: '#005ba3',
      onAccent: '#fcf8ef',
    });
    expect([a.dark.accent, a.dark.accentDeep, a.dark.accentText, a.dark.onAccent]).toEqual([
      '#55a9ff',
      '#3798f7',
      '#56a9ff',
      '#1a1613',
    ]);
  });

  test('#ffb900: warm, ink on the unchanged fill', () => {
    const a = deriveSystemAccent('#ffb900')!;
    expect(a.warm).toBe(true);
    expect([a.light.accent, a.light.accentDeep, a.light.accentText, a.light.onAccent]).toEqual([
      '#ffb900',
      '#ebaa00',
      '#765400',
      '#1f2933',
    ]);
    expect(a.light.accentRing).toBe('rgba(255, 185, 0, 0.5)');
    expect([a.dark.accent, a.dark.accentText]).toEqual(['#ffb900', '#ffb900']);
  });

  test('pure yellow and pure blue', () => {
    const y = deriveSystemAccent('#ffff00')!;
    expect([y.warm, y.light.accent, y.light.onAccent, y.light.accentText]).toEqual([false, '#ffff00', '#1f2933', '#5e5e00']);
    const b = deriveSystemAccent('#0000ff')!;
    expect([b.light.accent, b.light.onAccent, b.light.accentDeep, b.light.accentText]).toEqual([
      '#0000ff',
      '#fcf8ef',
      '#0027c5',
      '#0000ff',
    ]);
    expect(b.dark.accent).toBe('#76a2ff');
  });

  test.each([
    ['0a66e0', true],
    ['  #0A66E0 ', true],
    ['#0a66e', false],
    ['blue', false],
    ['', false],
  ])('%j derives: %s', (text, ok) => expect(deriveSystemAccent(text) !== null).toBe(ok));

  test('fourteen properties, day then night', () => {
    const props = systemAccentProperties(deriveSystemAccent('#0a66e0')!);
    expect(props).toHaveLength(14);
    expect(props[0]![0]).toBe('--sys-accent');
    expect(props[7]![0]).toBe('--sys-night-accent');
  });
});
