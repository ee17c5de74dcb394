// @vitest-environment jsdom
import '../test-support/dom';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import { Button } from '../controls/Button';
import { PopupButton } from '../controls/PopupButton';
import { layerCount } from '../layers/layer-stack';
import { Alert } from './Alert';
import { Sheet } from './Sheet';

function ExportSheet(props: { onClose?: () => void; onDefault?: () => void; onChange?: (v: string) => void }) {
  return (
    <Sheet
      title="Export"
      onClose={props.onClose ?? (() => undefined)}
      onDefault={props.onDefault}
      footer={
        <>
          <Button>Cancel</Button>
          <Button treatment="primary">Export</Button>
        </>
      }
    >
      <PopupButton label="Format" options={[{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }]} value="a" onChange={props.onChange ?? (() => undefined)} />
      <input aria-label="Name" />
    </Sheet>
  );
}

describe('sheets', () => {
  test('Escape in a popup menu inside the sheet closes the menu only', async () => {
    const user = userEvent.setup();
    const onClose = vi.fn();
    const before = layerCount();
    render(<ExportSheet onClose={onClose} />);
    await user.click(screen.getByRole('button', { name: 'Format: A' }));
    expect(layerCount()).toBe(before + 2);
    // The menu mounts in the sheet's own portal host, inside its dialog.
    expect(screen.getByRole('dialog').contains(screen.getByRole('menu'))).toBe(true);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    expect(layerCount()).toBe(before + 1);
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test('Return on a popup row chooses the row and does not run the default', async () => {
    const user = userEvent.setup();
    const onDefault = vi.fn();
    const onChange = vi.fn();
    render(<ExportSheet onDefault={onDefault} onChange={onChange} />);
    await user.click(screen.getByRole('button', { name: 'Format: A' }));
    await user.keyboard('{ArrowDown}{Enter}');
    expect(onChange).toHaveBeenCalledWith('b');
    expect(onDefault).not.toHaveBeenCalled();
    // In a text field Return is the sheet's; on a button it is the button's.
    await user.click(screen.getByRole('textbox', { name: 'Name' }));
    await user.keyboard('{Enter}');
    expect(onDefault).toHaveBeenCalledTimes(1);
    screen.getByRole('button', { name: 'Cancel' }).focus();
    await user.keyboard('{Enter}');
    expect(onDefault).toHaveBeenCalledTimes(1);
  });

  test('Tab wraps from the last control to the first, Shift+Tab from the first to the last', async () => {
    const user = userEvent.setup();
    render(<ExportSheet />);
    expect(document.activeElement?.className).toContain('sheet');
    screen.getByRole('button', { name: 'Export' }).focus();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Format: A' }));
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Export' }));
  });

  test('closing gives focus back to where it was', async () => {
    const { rerender } = render(<button>Opener</button>);
    screen.getByRole('button', { name: 'Opener' }).focus();
    rerender(
      <>
        <button>Opener</button>
        <ExportSheet />
      </>,
    );
    expect(document.activeElement).not.toBe(screen.getByRole('button', { name: 'Opener' }));
    await act(async () => rerender(<button>Opener</button>));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Opener' }));
  });
});

describe('alerts', () => {
  test.each([
    [false, 'Revert', 'confirm'],
    [true, 'Don’t Quit', 'cancel'],
  ])('cancelIsDefault %s: the first button is %s and Return picks it', async (cancelIsDefault, first, picked) => {
    const user = userEvent.setup();
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    render(
      <Alert
        title="Sure?"
        confirmLabel={cancelIsDefault ? 'Quit Anyway' : 'Revert'}
        cancelLabel={cancelIsDefault ? 'Don’t Quit' : 'Cancel'}
        destructive={cancelIsDefault}
        cancelIsDefault={cancelIsDefault}
        onConfirm={onConfirm}
        onCancel={onCancel}
      />,
    );
    const buttons = screen.getAllByRole('button');
    expect(buttons[0]!.textContent).toBe(first);
    expect(buttons[0]!.className).toContain('btn--primary');
    await user.keyboard('{Enter}');
    expect((picked === 'confirm' ? onConfirm : onCancel)).toHaveBeenCalledTimes(1);
    expect((picked === 'confirm' ? onCancel : onConfirm)).not.toHaveBeenCalled();
  });

  test('Escape cancels', async () => {
    const onCancel = vi.fn();
    render(<Alert title="Sure?" confirmLabel="Revert" onConfirm={() => undefined} onCancel={onCancel} />);
    await userEvent.keyboard('{Escape}');
    expect(onCancel).toHaveBeenCalledTimes(1);
  });
});
